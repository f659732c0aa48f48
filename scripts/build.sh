#!/usr/bin/env bash
# Builds every deliverable for the three targets and the tools, gathers them
# in out/, renders the demo songs through both instruments and takes a
# picture of each editor as it looks on Windows. The Linux plug-ins, the tools
# and the demo renders come first, from a small part of the packages; the
# Windows builds, their libraries and Wine only after.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
took() { printf 'build.sh, %d min %02d s: %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "$1"; }

bash scripts/setup.sh --linux
cmake --preset native >/dev/null
cmake --build --preset native --target QuorvelMono QuorvelPoly QuorvelMono_lv2 QuorvelPoly_lv2 QuorvelMono_clap \
  QuorvelPoly_clap quorvel-render quorvel-validate quorvel_python

rm -rf out
mkdir -p out/linux-x86_64 out/lv2 out/windows-x86 out/windows-x86_64 out/editor out/demo out/bin
cp build/native/out/Quorvel{Mono,Poly}.{so,clap} out/linux-x86_64/
cp -r build/native/out/Quorvel{Mono,Poly}.lv2 out/lv2/
cp build/native/out/quorvel-render build/native/out/quorvel-validate out/bin/
cp -r build/native/out/python out/

# The main job: the demo songs through both instruments, each with its spectrogram.
out/bin/quorvel-render out/linux-x86_64/QuorvelMono.so demo/bassline.mid -o out/demo/bassline-QuorvelMono.wav
out/bin/quorvel-render out/linux-x86_64/QuorvelPoly.so demo/chords.mid -o out/demo/chords-QuorvelPoly.wav
took "the demo renders are in $(pwd)/out/demo, the Linux plug-ins in $(pwd)/out/linux-x86_64 and $(pwd)/out/lv2, the Python module in $(pwd)/out/python"

bash scripts/setup.sh
cmake --build --preset native
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
cp build/win32/out/Quorvel{Mono,Poly}.{dll,clap} out/windows-x86/
cp build/win64/out/Quorvel{Mono,Poly}.{dll,clap} out/windows-x86_64/
cp build/win32/out/quorvel-render.exe build/win32/out/quorvel-validate.exe out/windows-x86/
cp build/win64/out/quorvel-render.exe build/win64/out/quorvel-validate.exe out/windows-x86_64/
took "the Windows plug-ins and tools are in $(pwd)/out/windows-x86 and $(pwd)/out/windows-x86_64"

# The editors, opened in a host window on a virtual display: on Linux, and
# on Windows under Wine.
source scripts/xvfb.sh
start_xvfb
(cd out/editor && QUORVEL_EDITOR_CAPTURE=linux ../../build/native/out/quorvel_tests \
  --gtest_filter='Instruments/X11Editor.DragWithThePointer*' --gtest_brief=1 >/dev/null)
(cd out/editor && QUORVEL_EDITOR_CAPTURE=windows WINE_TIMEOUT=600 ../../scripts/wine-run.sh 64 \
  "$(pwd)/../../build/win64/out/quorvel_tests.exe" \
  --gtest_filter='Instruments/WindowsEditor.DragInTheWindow*' --gtest_brief=1 >/dev/null)
for picture in out/editor/*.bmp out/editor/*.ppm; do
  [ -e "$picture" ] || continue
  anytopnm "$picture" 2>/dev/null | pnmtopng >"${picture%.*}.png"
  rm "$picture"
done
took "the pictures of the editors are in $(pwd)/out/editor"

echo "Plug-ins are in $(pwd)/out, the demo renders in $(pwd)/out/demo, pictures of the editors in $(pwd)/out/editor"
