#!/usr/bin/env bash
# The simulator as a program: it prints its port, answers a probe on it, and
# ends cleanly on SIGTERM with its count.
set -euo pipefail
sim=$1
out=$(mktemp)
"$sim" --verbose >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 100); do grep -q '^PORT ' "$out" && break; sleep 0.05; done
port=$(sed -n 's/^PORT //p' "$out" | head -1)
[ -e "$port" ] || { echo "no port printed"; cat "$out"; exit 1; }

exec 3<>"$port"
stty -F "$port" 19200 raw -echo
printf '>T' >&3
reply=$(timeout 3 head -c 40 <&3 | tr -d '\r\n')
exec 3>&-
case "$reply" in
    N:0001\ Time:*T1=*) ;;
    *) echo "unexpected reply: $reply"; exit 1 ;;
esac
sleep 0.2
kill -TERM $pid
wait $pid
grep -q '^REQUEST 19200 >T$' "$out" || { echo "request not logged"; cat "$out"; exit 1; }
grep -q '^SENT 1 measurements$' "$out" || { echo "no summary"; cat "$out"; exit 1; }
echo "simulator program ok"
