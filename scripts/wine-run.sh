#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh 32|64 program.exe [args...]
# Each bitness has its own prefix; a crash must not hang in Wine's debugger,
# so every run is bounded by a timeout (WINE_TIMEOUT seconds).
set -euo pipefail

bits=$1
shift
prefix_root=${QUORVEL_WINE_PREFIXES:-$HOME/.cache/quorvel}
wine_dir=${QUORVEL_WINE_DIR:-/usr/lib/wine}
# A new prefix may fail for reasons of the moment, such as an address Wine
# needs that the kernel has given away at random ("failed to map the shared
# user data: c0000018"): it is made afresh this many times before giving up.
prefix_attempts=3
# Wine's error channel only: its lines are kept aside and shown when a
# program fails, so a failing run says why instead of printing nothing.
export WINEDEBUG=-all,err+all
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$bits" in
  64) export WINEPREFIX=$prefix_root/wine64; loader=$wine_dir/wine64 ;;
  32)
    export WINEPREFIX=$prefix_root/wine32; loader=wine
    # On some kernels the emulator's own mappings take the fixed address of
    # Wine's shared user page; a reserved guest address space keeps it free.
    export QEMU_RESERVED_VA=${QEMU_RESERVED_VA:-0xf7000000}
    ;;
  *) echo "wine-run.sh: bitness must be 32 or 64" >&2; exit 2 ;;
esac
command -v "$loader" >/dev/null || { echo "wine-run.sh: $loader is missing (run scripts/setup.sh)" >&2; exit 127; }
server=$wine_dir/wineserver64
[ -x "$server" ] || server=$wine_dir/wineserver32

wine_log=$(mktemp)
trap 'rm -f "$wine_log"' EXIT

# Wine's err: lines of the last run, on stderr.
show_wine_errors() {
  grep -E '^([0-9a-f]+:)?err:' "$wine_log" | head -n 20 >&2 || true
}

# One server for the prefix that outlives each program by a minute, so the
# program after the prefix is made never meets a server that is shutting down.
start_server() { "$server" -p60 >/dev/null 2>&1 || true; }

# A prefix is trusted once a program has started in it: a prefix made while
# Wine could not start holds system.reg yet starts nothing.
verified=$WINEPREFIX/.quorvel-verified
prefix_starts_programs() {
  timeout --kill-after=10 "${WINE_TIMEOUT:-1800}" "$loader" cmd /c exit 0 >/dev/null 2>"$wine_log"
}

# One attempt; fails when the new prefix starts no program.
make_prefix() {
  echo "wine-run.sh: creating the $bits-bit Wine prefix in $WINEPREFIX (minutes under emulation)" >&2
  "$server" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  start_server
  # Without a display: with one, the first start can wait on windows nobody answers.
  env -u DISPLAY timeout --kill-after=10 1200 "$loader" wineboot -i >/dev/null 2>"$wine_log" || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-run.sh: could not create $WINEPREFIX" >&2
    return 1
  fi
  # The desktop process started without a display would refuse every window:
  # end the prefix's processes and start again with the display.
  "$server" -k >/dev/null 2>&1 || true
  timeout 30 "$server" -w >/dev/null 2>&1 || true
  start_server
  prefix_starts_programs || { echo "wine-run.sh: the new $bits-bit prefix starts no program" >&2; return 1; }
}

make_prefix_retrying() {
  local attempt=1
  until make_prefix; do
    show_wine_errors
    if [ "$attempt" -ge "$prefix_attempts" ]; then
      echo "wine-run.sh: no $bits-bit prefix that starts a program after $attempt attempts" >&2
      exit 1
    fi
    attempt=$((attempt + 1))
    echo "wine-run.sh: trying again with a fresh prefix (attempt $attempt of $prefix_attempts)" >&2
  done
}

mkdir -p "$WINEPREFIX"
start_server
if [ ! -f "$verified" ]; then
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    make_prefix_retrying
  elif ! prefix_starts_programs; then
    echo "wine-run.sh: the $bits-bit prefix starts no program; making it again" >&2
    show_wine_errors
    make_prefix_retrying
  fi
  touch "$verified"
fi

status=0
timeout --kill-after=10 "${WINE_TIMEOUT:-1800}" "$loader" "$@" 2>"$wine_log" || status=$?
# The program's own diagnostics always; Wine's errors when the program failed.
grep -vE '^([0-9a-f]+:)?err:' "$wine_log" >&2 || true
if [ "$status" -ne 0 ]; then
  echo "wine-run.sh: $* exited with status $status" >&2
  show_wine_errors
fi
exit "$status"
