#!/usr/bin/env bash
# Runs every test: native unit and plug-in tests, the same under address and
# undefined-behaviour sanitizers, a short run of each fuzz target, the
# threaded tests under the thread sanitizer, and the Windows builds under Wine
# (64-bit natively, 32-bit through the emulator). Any missing tool fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage says how long the one before it took, and the run its total.
run_started=$SECONDS
stage_started=$SECONDS
stage_name=""
step() {
  [ -z "$stage_name" ] || printf '\n--- %s took %d min %02d s (%d min in all) ---\n' "$stage_name" \
    $(((SECONDS - stage_started) / 60)) $(((SECONDS - stage_started) % 60)) $(((SECONDS - run_started) / 60))
  printf '\n=== %s ===\n' "$*"
  stage_name="$*"
  stage_started=$SECONDS
}

step "Debian packages"
bash scripts/setup.sh

for preset in native sanitize win32 win64; do
  step "build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
step "build: tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target quorvel_tests

# The editor tests open real windows, on Linux and under Wine: a display of their own.
source scripts/xvfb.sh
start_xvfb

step "native tests"
ctest --test-dir build/native --output-on-failure

step "the LV2 bundles' Turtle against the LV2 specifications"
lv2_validate build/native/out/QuorvelMono.lv2/*.ttl build/native/out/QuorvelPoly.lv2/*.ttl

step "a render batch through a single-node Slurm cluster"
bash scripts/test-slurm.sh

step "native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp ctest --test-dir build/sanitize --output-on-failure

step "fuzz targets under libFuzzer, 20 seconds each"
scripts/fuzz.sh 20

step "threads meeting, under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1 build/tsan/out/quorvel_tests --gtest_brief=1 \
  --gtest_filter='*ThreadContract*:*TwoThreads*'

step "wine-run.sh makes a prefix afresh when Wine fails to start in it"
tests/scripts/wine-run-test.sh

step "64-bit Windows build under Wine"
(cd build/win64/out && WINE_TIMEOUT=600 ../../../scripts/wine-run.sh 64 ./quorvel_tests.exe --gtest_brief=1)

step "32-bit Windows build under Wine (emulated, slow)"
# Everything but the tests that start threads: under the user-mode emulator a
# second thread in a 32-bit Wine process now starts, but runs do not hold up:
# some hang ("segv_handler Got unexpected trap -1"), some crash ("qemu:
# uncaught target signal 11"). Those tests run natively, under
# ThreadSanitizer and in the 64-bit run, on the same code.
(cd build/win32/out && WINE_TIMEOUT=900 ../../../scripts/wine-run.sh 32 ./quorvel_tests.exe --gtest_brief=1 \
  --gtest_filter='-*TwoThreads*:*ThreadContract*')

# The validator as Windows users run it, on both instruments, and on a plug-in
# that allocates while rendering, which it must catch through the imports.
validate_windows() {
  local bits="$1" timeout="$2"; shift 2
  (cd "build/win$bits/out" && WINE_TIMEOUT="$timeout" ../../../scripts/wine-run.sh "$bits" ./quorvel-validate.exe "$@")
}

step "quorvel-validate, 64-bit Windows"
for plugin in QuorvelMono.dll QuorvelPoly.dll QuorvelMono.clap QuorvelPoly.clap; do
  validate_windows 64 600 --level 10 "$plugin"
done
if validate_windows 64 600 --level 9 --skip threads. BrokenAllocates.dll >build/win64/broken.log 2>&1 \
  || ! grep -q '^FAIL realtime.no-allocation-while-rendering: [1-9]' build/win64/broken.log; then
  cat build/win64/broken.log
  echo "the 64-bit validator did not catch a plug-in that allocates while rendering" >&2
  exit 1
fi

step "quorvel-validate, 32-bit Windows (emulated, slow)"
# Without the checks that render on a second thread, for the reason above.
# Both at once: most of the time goes into starting emulated processes.
validations=()
for plugin in QuorvelMono QuorvelPoly; do
  # Under the emulator, 32-bit Wine keeps about 12 MB of each 40 library loads (the 64-bit run checks this).
  validate_windows 32 900 --level 10 --skip threads. --skip editor.open-idle-close-while-rendering \
    --skip lifecycle.load-unload-50-times "$plugin.dll" \
    >"build/win32/validate-$plugin.log" 2>&1 &
  validations+=("$!:$plugin")
done
validation_failed=0
for validation in "${validations[@]}"; do
  wait "${validation%%:*}" || validation_failed=1
  cat "build/win32/validate-${validation#*:}.log"
done
[ "$validation_failed" = 0 ] || { echo "the 32-bit validator found faults" >&2; exit 1; }

step "quorvel-render under Wine: the demo songs bit-identical to the Linux render, through VST 2 and CLAP"
# The same jobs for each target, paths from build/render-compare. 64-bit runs them
# as a batch (worker processes, the report's hashes); 32-bit as three single
# renders at once, since each process start costs a minute of emulation and
# the batch's threads do not hold up there (see above).
compare=build/render-compare
rm -rf "$compare"
mkdir -p "$compare/win32"
demo_jobs() {
  printf '{"plugin": "../%s/QuorvelMono.%s", "midi": "../../demo/bassline.mid", "output": "bassline.wav"}\n' "$1" "$2"
  printf '{"plugin": "../%s/QuorvelPoly.%s", "midi": "../../demo/chords.mid", "output": "chords.wav"}\n' "$1" "$2"
  printf '{"plugin": "../%s/QuorvelMono.clap", "midi": "../../demo/bassline.mid", "output": "bassline-clap.wav"}\n' "$1"
  printf '{"plugin": "../%s/QuorvelPoly.clap", "midi": "../../demo/chords.mid", "output": "chords-clap.wav"}\n' "$1"
}
demo_jobs native/out so >"$compare/native.jsonl"
demo_jobs win64/out dll >"$compare/win64.jsonl"
build/native/out/quorvel-render batch "$compare/native.jsonl" --out-dir "$compare/native" -j 1 \
  --report "$compare/native/report.jsonl"
started=$SECONDS
(cd "$compare" && WINE_TIMEOUT=600 ../../scripts/wine-run.sh 64 ../win64/out/quorvel-render.exe batch win64.jsonl \
  --out-dir win64 -j 1 --report win64/report.jsonl)
echo "64-bit: $((SECONDS - started)) s"
started=$SECONDS
renders=()
for song in bassline:QuorvelMono.dll chords:QuorvelPoly.dll chords-clap:QuorvelPoly.clap; do
  (cd "$compare" && WINE_TIMEOUT=900 ../../scripts/wine-run.sh 32 ../win32/out/quorvel-render.exe \
    "../win32/out/${song#*:}" "../../demo/$(basename "${song%%:*}" -clap).mid" -o "win32/${song%%:*}.wav" --no-picture) &
  renders+=($!)
done
for render in "${renders[@]}"; do wait "$render"; done
echo "32-bit: $((SECONDS - started)) s"
# Every format and target against the Linux VST 2 render of the song.
for render in win64/bassline win64/chords win64/bassline-clap win64/chords-clap native/bassline-clap \
  native/chords-clap win32/bassline win32/chords win32/chords-clap; do
  song=$(basename "$render" -clap)
  cmp "$compare/native/$song.wav" "$compare/$render.wav" \
    || { echo "the render $render.wav differs from the Linux render of $song" >&2; exit 1; }
done
hashes() { grep -o '"sha256":"[0-9a-f]*"' "$1"; }
[ "$(hashes "$compare/win64/report.jsonl" | wc -l)" = 4 ] \
  && [ "$(hashes "$compare/win64/report.jsonl")" = "$(hashes "$compare/native/report.jsonl")" ] \
  || { cat "$compare/win64/report.jsonl"; echo "the 64-bit batch report's hashes differ from the Linux one's" >&2; exit 1; }

step "exports and imports of the Windows libraries"
scripts/check-dll.sh build/win{32,64}/out/Quorvel{Mono,Poly}.{dll,clap}

step "release packages"
bash scripts/package.sh >/dev/null
bash scripts/check-packages.sh

step "done"
printf '\nAll tests passed.\n'
