#!/usr/bin/env bash
# Measures both instruments against other VST 2 instruments from Debian: the
# real-time factors on the same patterns (notes held, notes that come and go)
# and our ratios on every voice path the processor has; what a host feels (the scan, the first block, the worst
# blocks of a hard scenario); and the CPU of an editor left open and idle,
# with the X server's.
# A benchmark, not a test: run it on a quiet machine and compare within one run.
#   bench/compare-peers.sh [ROUNDS] [BLOCKS] [IDLE_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

bash bench/install-packages.sh amsynth zynaddsubfx-vst dpf-plugins-vst

bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target QuorvelMono QuorvelPoly quorvel_peerbench quorvel_hosttimings \
  quorvel_idleeditor >/dev/null

out=build/native/out
subjects=(QuorvelMono="$out/QuorvelMono.so" QuorvelPoly="$out/QuorvelPoly.so"
  amsynth=/usr/lib/vst/amsynth_vst.so ZynAddSubFX=/usr/lib/vst/ZynAddSubFX.so
  Nekobi=/usr/lib/vst/Nekobi-vst.so Kars=/usr/lib/vst/Kars-vst.so)
echo "Load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Each voice path this processor has, ours chosen by QUORVEL_VOICE_PATH when the library loads.
flags=$(grep -m1 '^flags' /proc/cpuinfo)
for path in avx512 avx2 sse2; do
  case "$path" in
    avx512) [[ $flags == *" avx512f "* && $flags == *" avx512dq "* ]] || continue ;;
    avx2) [[ $flags == *" avx2 "* ]] || continue ;;
  esac
  echo "Voice path: $path"
  QUORVEL_VOICE_PATH=$path "$out/quorvel_peerbench" --rounds "${1:-3}" "${subjects[@]}"
  echo
done
"$out/quorvel_hosttimings" --blocks "${2:-1000000}" --runs 3 "${subjects[@]}"
echo

# The X server's CPU time, in clock ticks, beside each editor's own.
source scripts/xvfb.sh
start_xvfb
server_ticks() { awk '{print $14 + $15}' "/proc/$XVFB_PID/stat"; }
# The host's own loop, for scale: the same without the idle calls.
timeout $(( ${3:-60} + 60 )) "$out/quorvel_idleeditor" --seconds "${3:-60}" --no-idle-calls "$out/QuorvelMono.so" || true
for subject in "${subjects[@]}"; do
  before=$(server_ticks)
  timeout $(( ${3:-60} + 60 )) "$out/quorvel_idleeditor" --seconds "${3:-60}" "${subject#*=}" || continue
  echo "  X server: $(( ($(server_ticks) - before) * 1000 / $(getconf CLK_TCK) )) ms of CPU over the same time and the opening"
done
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
