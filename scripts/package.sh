#!/usr/bin/env bash
# Builds the release into dist/: a Debian package and a tarball for Linux
# x86_64, a zip for 32-bit and one for 64-bit Windows, and SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
for preset in native win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
rm -rf dist
mkdir -p dist

# The Debian packages that hold the libraries these programs need, each at
# least at the version built against.
debian_depends() {
  local lib path package
  for file in "$@"; do objdump -p "$file" | awk '/NEEDED/ {print $2}'; done | sort -u | while read -r lib; do
    path=$(/sbin/ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ {print $NF; exit}')
    [ -n "$path" ] || { echo "package.sh: no $lib on this machine" >&2; exit 1; }
    package=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")")
    package=${package%%: *}  # with its architecture, as libc6:amd64
    echo "${package%%:*} (>= $(dpkg-query -W -f='${Version}' "$package"))"
  done | sort -u | paste -sd, | sed 's/,/, /g'
}

# Linux: one tree under /usr, as a Debian package and as a tarball.
maintainer="Quorvel developers <quorvel@users.noreply.example.org>"
linux="$stage/deb"
doc="$linux/usr/share/doc/quorvel"
cmake --install build/native --prefix "$linux/usr" --strip >/dev/null
python_module=("$linux"/usr/lib/python3/dist-packages/quorvel/_quorvel*.so)
strip --remove-section=.comment "$linux"/usr/bin/* "$linux"/usr/lib/vst/*.so "$linux"/usr/lib/lv2/*.lv2/*.so \
  "${python_module[@]}"
# Debian keeps a package's changelog in its own format, compressed.
packaging/debian-changelog.sh CHANGELOG.md quorvel "$maintainer" | gzip -9n >"$doc/changelog.gz"
rm "$doc/CHANGELOG.md"
# The module is built for this Python's minor version, and hands back numpy arrays.
python_version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
python_depends="python3 (>= $python_version), python3 (<< ${python_version%.*}.$((${python_version#*.} + 1))), python3-numpy"
# The editors load Xlib as they open, so no library names it.
x11_depends="libx11-6 (>= $(dpkg-query -W -f='${Version}' libx11-6))"
mkdir -p "$linux/DEBIAN"
(cd "$linux" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$linux/DEBIAN/md5sums"
cat >"$linux/DEBIAN/control" <<CONTROL
Package: quorvel
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$linux/usr" | cut -f1)
Section: sound
Priority: optional
Depends: $(debian_depends "$linux"/usr/bin/* "$linux"/usr/lib/vst/*.so "$linux"/usr/lib/lv2/*.lv2/*.so \
  "${python_module[@]}"), $x11_depends, $python_depends
Description: QuorvelMono and QuorvelPoly, VST 2 and LV2 synthesizers
 QuorvelMono is monophonic with two detuned voices, glide and retrigger;
 QuorvelPoly plays eight voice pairs with note stealing and a centre cut.
 The VST 2 plug-ins go to /usr/lib/vst, the LV2 bundles to /usr/lib/lv2.
 Also quorvel-render, which renders MIDI files through VST 2 and LV2
 instruments, its Python module quorvel, which renders them into numpy
 arrays, and quorvel-validate, which checks VST 2 plug-ins.
CONTROL
dpkg-deb --root-owner-group --build "$linux" "dist/quorvel_${version}_amd64.deb" >/dev/null
tarball="quorvel-$version-linux-x86_64"
mkdir -p "$stage/$tarball"
cp -r "$linux/usr/." LICENSE "$stage/$tarball/"
tar -C "$stage" --owner=0 --group=0 -czf "dist/$tarball.tar.gz" "$tarball"

# Windows: a folder to unpack per bitness.
for target in win32:x86 win64:x86_64; do
  preset=${target%%:*}
  name="quorvel-$version-windows-${target##*:}"
  cmake --install "build/$preset" --prefix "$stage/$name" --strip >/dev/null
  (cd "$stage" && zip -qr "$OLDPWD/dist/$name.zip" "$name")
done

(cd dist && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
echo "Packages of version $version in $(pwd)/dist:"
ls -l dist
