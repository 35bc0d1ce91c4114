#!/bin/sh
# The layer check on small trees: an include of a folder below is named with
# its file and line; includes of the folder itself and of those above pass.
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/link" "$tree/app" "$tree/sim"
cat >"$tree/README.md" <<'TABLE'
# x
## Layout
| layer | folder | what |
|---|---|---|
| 1 | `base/` | a |
| 2 | `link/` | b |
| 3 | `app/`  | c |
## Next
TABLE
printf '#include "base/A.h"\n#include "link/B.h"\n' >"$tree/link/B.cpp"
printf '#include "base/A.h"\n#include "link/B.h"\n#include <vector>\n' >"$tree/app/C.cpp"
printf '#include "sim/S.h"\n' >"$tree/sim/S.cpp"
"$check" "$tree" >/dev/null || { echo "a tree that keeps its layers failed"; exit 1; }

printf '#include "base/A.h"\n\n#include "app/C.h"\n' >"$tree/link/Bad.h"
printf '#include "link/B.h"\n' >"$tree/sim/Sim.cpp"
out=$("$check" "$tree") && { echo "two includes against the layers passed"; exit 1; }
echo "$out" | grep -q '^link/Bad.h:3: link/ includes app/, which is below it' ||
    { echo "the include of app/ from link/ was not named: $out"; exit 1; }
echo "$out" | grep -q '^sim/Sim.cpp:1: sim/ includes link/' ||
    { echo "the simulator's include of link/ was not named: $out"; exit 1; }
[ "$(echo "$out" | grep -c ': .* includes ')" = 2 ] || { echo "not exactly two named: $out"; exit 1; }
echo ok
