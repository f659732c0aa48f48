#!/usr/bin/env bash
# quorvel-validate over the LV2 plug-ins Debian packages for hosts: installs
# the packages, validates every bundle's plug-ins (each URI on its own, with a
# time limit) and prints each FAIL with its plug-in, then the counts. A sweep,
# not a test: it takes long, and its findings are other vendors' faults.
#   bench/validate-sweep.sh [LEVEL] [SECONDS_PER_PLUGIN]
set -euo pipefail
cd "$(dirname "$0")/.."
level="${1:-5}"
limit="${2:-600}"

bash bench/install-packages.sh x42-plugins lsp-plugins-lv2 dpf-plugins-lv2 calf-plugins zynaddsubfx-lv2 setbfree \
  guitarix-lv2 mda-lv2 swh-lv2 zam-plugins so-synth-lv2 dragonfly-reverb-lv2 eq10q lilv-utils

bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target quorvel-validate >/dev/null
validator=build/native/out/quorvel-validate
logs=build/validate-sweep
rm -rf "$logs"
mkdir -p "$logs"

plugins=0 clean=0 failed=0
while read -r uri; do
  plugins=$((plugins + 1))
  log="$logs/$plugins.log"
  if timeout "$limit" "$validator" --level "$level" "$uri" >"$log" 2>&1; then
    clean=$((clean + 1))
  else
    failed=$((failed + 1))
    grep '^FAIL' "$log" | sed "s|^|$uri: |" || echo "$uri: $(tail -1 "$log")"
  fi
done < <(lv2ls | sort)
echo "$plugins plug-ins: $clean without a failure, $failed with one (logs in $logs)"
