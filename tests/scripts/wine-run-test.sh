#!/usr/bin/env bash
# wine-run.sh against a stand-in for Wine whose first starts fail as a start
# does when the kernel has given Wine's shared user data address away: the
# prefix must be made afresh until a program starts in it, a few times at most.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake=$work/wine
mkdir -p "$fake"

# wineboot -i: the first FAKE_WINE_FAILS fail, leaving no system.reg
# (FAKE_WINE_BREAKS=boot) or one that starts no program (=start).
cat >"$fake/wine64" <<'LOADER'
#!/usr/bin/env bash
count=$FAKE_WINE_STATE/wineboots
if [ "$1" = wineboot ]; then
  boots=$(($(cat "$count" 2>/dev/null || echo 0) + 1))
  echo "$boots" >"$count"
  if [ "$boots" -le "$FAKE_WINE_FAILS" ]; then
    echo "0024:err:virtual:virtual_map_user_shared_data failed to map the shared user data: c0000018" >&2
    [ "$FAKE_WINE_BREAKS" = boot ] && exit 1
    touch "$WINEPREFIX/broken"
  fi
  touch "$WINEPREFIX/system.reg"
  exit 0
fi
if [ -e "$WINEPREFIX/broken" ]; then
  echo "0024:err:virtual:virtual_map_user_shared_data failed to map the shared user data: c0000018" >&2
  exit 1
fi
[ "$1" = cmd ] || echo "ran $*"
LOADER
printf '#!/bin/sh\nexit 0\n' >"$fake/wineserver64"
chmod +x "$fake/wine64" "$fake/wineserver64"
ln -s wine64 "$fake/wine"  # the 32-bit loader, found on the PATH

failures=0
# expect NAME BITS STATUS RETRIES BOOTS OUTPUT: the run's exit status, its
# "trying again" lines, the wineboots it made and its stdout.
run_case() {
  local name=$1 bits=$2 status=$3 retries=$4 boots=$5 output=$6 got_status=0
  rm -f "$FAKE_WINE_STATE/wineboots"
  QUORVEL_WINE_DIR=$fake QUORVEL_WINE_PREFIXES=$work/prefixes PATH="$fake:$PATH" \
    scripts/wine-run.sh "$bits" program.exe --flag >"$work/out" 2>"$work/err" || got_status=$?
  local got_retries got_boots
  got_retries=$(grep -c '^wine-run.sh: trying again with a fresh prefix' "$work/err" || true)
  got_boots=$(cat "$FAKE_WINE_STATE/wineboots" 2>/dev/null || echo 0)
  if [ "$got_status" != "$status" ] || [ "$got_retries" != "$retries" ] || [ "$got_boots" != "$boots" ] \
      || [ "$(cat "$work/out")" != "$output" ]; then
    echo "FAIL $name ($bits-bit): status $got_status, $got_retries retries, $got_boots wineboots, output '$(cat "$work/out")';" \
      "expected $status, $retries, $boots, '$output'"
    sed 's/^/  | /' "$work/err"
    failures=$((failures + 1))
  else
    echo "PASS $name ($bits-bit)"
  fi
}

export FAKE_WINE_STATE=$work
for bits in 64 32; do
  prefix=$work/prefixes/wine$bits
  #        name                                 fails breaks  status retries boots output
  while read -r name fails breaks status retries boots output; do
    rm -rf "$work/prefixes"
    [ "$name" != existing-broken-prefix ] || { mkdir -p "$prefix"; touch "$prefix/system.reg" "$prefix/broken"; }
    output=${output//_/ }
    [ "$output" != - ] || output=""
    FAKE_WINE_FAILS=$fails FAKE_WINE_BREAKS=$breaks run_case "$name" "$bits" "$status" "$retries" "$boots" "$output"
  done <<'CASES'
first-start-works                     0 boot  0 0 1 ran_program.exe_--flag
first-prefix-unmade                   1 boot  0 1 2 ran_program.exe_--flag
two-prefixes-unmade                   2 boot  0 2 3 ran_program.exe_--flag
two-prefixes-start-nothing            2 start 0 2 3 ran_program.exe_--flag
every-prefix-fails                    3 boot  1 2 3 -
existing-broken-prefix                0 boot  0 0 1 ran_program.exe_--flag
CASES
  # A prefix that started a program is kept: no wineboot on later runs.
  rm -rf "$work/prefixes"
  FAKE_WINE_FAILS=0 FAKE_WINE_BREAKS=boot run_case first-run-makes-prefix "$bits" 0 0 1 "ran program.exe --flag"
  FAKE_WINE_FAILS=0 FAKE_WINE_BREAKS=boot run_case later-run-keeps-prefix "$bits" 0 0 0 "ran program.exe --flag"
done
[ "$failures" = 0 ] || { echo "wine-run-test.sh: $failures failed" >&2; exit 1; }
echo "wine-run-test.sh: all passed"
