#!/usr/bin/env bash
# Builds the release into dist/: a Debian package and a tarball for Linux
# x86_64, a zip for 32-bit and one for 64-bit Windows, and SHA256SUMS.
#   package.sh          all of them
#   package.sh --linux  the Debian package and the tarball only
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  --linux) windows=no; presets=(native); setup=(--linux) ;;
  "") windows=yes; presets=(native win32 win64); setup=() ;;
  *) echo "usage: package.sh [--linux]" >&2; exit 2 ;;
esac

bash scripts/setup.sh "${setup[@]}"
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
rm -rf dist
mkdir -p dist

# Linux: one tree under /usr, as a Debian package and as a tarball.
maintainer="Quorvel developers <quorvel@users.noreply.example.org>"
architecture=amd64
# Laid out as Debian's tools expect a package's tree, beside debian/control.
linux="$stage/debian/quorvel"
doc="$linux/usr/share/doc/quorvel"
cmake --install build/native --prefix "$linux/usr" --strip >/dev/null
elf_files=("$linux"/usr/bin/* "$linux"/usr/lib/vst/*.so "$linux"/usr/lib/clap/*.clap "$linux"/usr/lib/lv2/*.lv2/*.so
  "$linux"/usr/lib/python3/dist-packages/quorvel/_quorvel*.so)
strip --remove-section=.comment "${elf_files[@]}"
# Debian keeps a package's changelog in its own format, compressed.
packaging/debian-changelog.sh CHANGELOG.md quorvel "$maintainer" | gzip -9n >"$doc/changelog.gz"
rm "$doc/CHANGELOG.md"
# The module is built for this Python's minor version, and hands back numpy arrays.
python_version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
python_depends="python3 (>= $python_version), python3 (<< ${python_version%.*}.$((${python_version#*.} + 1))), python3-numpy"
# The editors load Xlib as they open, so no library names it. Asked of this
# architecture's package alone: with i386's beside it, both versions come back.
x11_depends="libx11-6 (>= $(dpkg-query -W -f='${Version}' "libx11-6:$architecture"))"
# The libraries the programs link, each at the least version that has the
# symbols they use, as Debian's own packages compute it.
mkdir -p "$linux/DEBIAN"
printf 'Source: quorvel\n\nPackage: quorvel\nArchitecture: %s\n' "$architecture" >"$stage/debian/control"
shlib_depends=$(cd "$stage" && dpkg-shlibdeps -O -xlibx11-6 "${elf_files[@]#"$stage/"}")
shlib_depends=${shlib_depends#shlibs:Depends=}
# Python leaves its bytecode beside the module when root imports it: removed
# with the package, as Debian's Python packages do.
cat >"$linux/DEBIAN/prerm" <<'PRERM'
#!/bin/sh
set -e
rm -rf /usr/lib/python3/dist-packages/quorvel/__pycache__
PRERM
chmod 755 "$linux/DEBIAN/prerm"
(cd "$linux" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$linux/DEBIAN/md5sums"
cat >"$linux/DEBIAN/control" <<CONTROL
Package: quorvel
Version: $version
Architecture: $architecture
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$linux/usr" | cut -f1)
Section: sound
Priority: optional
Depends: $shlib_depends, $x11_depends, $python_depends
Description: QuorvelMono and QuorvelPoly, VST 2, CLAP and LV2 synthesizers
 QuorvelMono is monophonic with two detuned voices, glide and retrigger;
 QuorvelPoly plays eight voice pairs with note stealing and a centre cut.
 The VST 2 plug-ins go to /usr/lib/vst, the CLAP plug-ins to /usr/lib/clap,
 the LV2 bundles to /usr/lib/lv2.
 Also quorvel-render, which renders MIDI files through VST 2 and LV2
 instruments, its Python module quorvel, which renders them into numpy
 arrays, and quorvel-validate, which checks VST 2 plug-ins.
CONTROL
dpkg-deb --root-owner-group --build "$linux" "dist/quorvel_${version}_${architecture}.deb" >/dev/null
tarball="quorvel-$version-linux-x86_64"
mkdir -p "$stage/$tarball"
cp -r "$linux/usr/." LICENSE "$stage/$tarball/"
tar -C "$stage" --owner=0 --group=0 -czf "dist/$tarball.tar.gz" "$tarball"

# Windows: a folder to unpack per bitness.
if [ "$windows" = yes ]; then
  for target in win32:x86 win64:x86_64; do
    preset=${target%%:*}
    name="quorvel-$version-windows-${target##*:}"
    cmake --install "build/$preset" --prefix "$stage/$name" --strip >/dev/null
    (cd "$stage" && zip -qr "$OLDPWD/dist/$name.zip" "$name")
  done
fi

(cd dist && sha256sum -- quorvel[-_]* >SHA256SUMS)
echo "Packages of version $version in $(pwd)/dist:"
ls -l dist
