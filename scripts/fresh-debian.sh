#!/usr/bin/env bash
# Runs a command in a clean clone of this repository's HEAD inside a minimal
# Debian 12 tree (debootstrap --variant=minbase: no compiler, no X, nothing
# the project installs itself), the way a new machine first meets it.
# Needs root and debootstrap.
#   scripts/fresh-debian.sh TREE [COMMAND...]     default COMMAND: ./test.sh
#   scripts/fresh-debian.sh /srv/fresh ./test.sh
#   scripts/fresh-debian.sh /srv/fresh env QUICK=1 ./test.sh
# TREE is made on first use (about a minute) and reused after; the clone in
# TREE/root/dazod8o is made anew each time.
set -euo pipefail
tree=${1:?usage: scripts/fresh-debian.sh TREE [COMMAND...]}
shift
[ $# -gt 0 ] || set -- ./test.sh
repo=$(cd "$(dirname "$0")/.." && pwd)
sources=/etc/apt/sources.list.d/debian.sources

if [ ! -x "$tree/usr/bin/apt-get" ]; then
    mirror=$(awk '/^URIs:/ {print $2; exit}' "$sources" 2>/dev/null || true)
    debootstrap --variant=minbase bookworm "$tree" "${mirror:-http://deb.debian.org/debian}"
fi
[ -f "$sources" ] && cp "$sources" "$tree/etc/apt/sources.list.d/"

rm -rf "$tree/root/dazod8o"
git clone -q "$repo" "$tree/root/dazod8o"

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap cleanup EXIT
for m in proc sys dev dev/pts; do
    mount --bind "/$m" "$tree/$m"
    mounted+=("$tree/$m")
done
mount -t tmpfs -o size=12g tmpfs "$tree/tmp"
mounted+=("$tree/tmp")

chroot "$tree" env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd /root/dazod8o && exec "$@"' bash "$@"
