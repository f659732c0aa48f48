#!/usr/bin/env bash
# Measures both instruments against other VST 2 instruments from Debian on the
# same held-note pattern and prints real-time factors and our ratios.
# A benchmark, not a test: run it on a quiet machine and compare within one run.
#   bench/compare-peers.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
missing=()
for p in amsynth zynaddsubfx-vst dpf-plugins-vst; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target QuorvelMono QuorvelPoly quorvel_peerbench >/dev/null

out=build/native/out
exec "$out/quorvel_peerbench" --rounds "${1:-3}" \
  QuorvelMono="$out/QuorvelMono.so" QuorvelPoly="$out/QuorvelPoly.so" \
  amsynth=/usr/lib/vst/amsynth_vst.so ZynAddSubFX=/usr/lib/vst/ZynAddSubFX.so \
  Nekobi=/usr/lib/vst/Nekobi-vst.so Kars=/usr/lib/vst/Kars-vst.so
