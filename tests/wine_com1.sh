# Sourced: Wine with the cached prefix, and COM1 the simulated thermometer on
# a pseudo-terminal here. Expects $sim (the simulator) and the simulator's
# options as "$@"; leaves $wine, $work (removed on exit) and $sim_pid.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=${DAZOD8O_WINEPREFIX:-$HOME/.cache/dazod8o-windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no prompt for Mono or Gecko
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
fi

work=$(mktemp -d /tmp/dazod8o-wine.XXXXXX)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Wine takes its COM ports from the registry, read by a new wineserver. COM1
# is the simulator's link, which follows it across a hang-up and a replug.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$work/com1" /f >/dev/null 2>&1
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true

"$sim" --verbose --link "$work/com1" "$@" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^PORT ' "$work/sim.log" && break
    sleep 0.05
done
grep -q '^PORT ' "$work/sim.log" || { echo "the simulator did not start"; cat "$work/sim.log"; exit 1; }

