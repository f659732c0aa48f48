#!/usr/bin/env bash
# Cross-builds the libraries quorvel-render needs on Windows (libsndfile for
# WAV, nettle for SHA-256, single-precision FFTW) from Debian's source
# packages with mingw-w64, static, into PREFIX:
#   windows-libs.sh i686|x86_64 PREFIX
# A finished prefix is kept: a second run with the same recipe does nothing.
# The CMake configure step of the Windows presets runs it.
set -euo pipefail

arch=$1
prefix=$2
host=$arch-w64-mingw32
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/../cmake/mingw-$arch.cmake
[ -f "$toolchain" ] || { echo "windows-libs.sh: no toolchain for '$arch'" >&2; exit 2; }

packages=(libsndfile nettle fftw3)
# The recipe: this script and the source versions Debian serves. A change to
# either builds again.
versions=$(apt-cache showsrc "${packages[@]}" 2>/dev/null | awk '/^Package:/ {p=$2} /^Version:/ {print p, $2}' | sort -u)
[ -n "$versions" ] || { echo "windows-libs.sh: Debian's source packages are not listed (run scripts/setup.sh)" >&2; exit 1; }
recipe=$( { cat "$0"; echo "$versions"; } | sha256sum | cut -d' ' -f1)
stamp=$prefix/.built
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then exit 0; fi

echo "windows-libs.sh: building libsndfile, nettle and FFTW for $host into $prefix (a few minutes, once)" >&2
started=$(date +%s)
rm -rf "$prefix"
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work=$prefix/work
mkdir -p "$work/downloads" "$prefix/include" "$prefix/lib"
log=$work/build.log
jobs=$(nproc)
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
# The same floating point as our own code on 32-bit.
export CFLAGS="-O2"
[ "$arch" = i686 ] && CFLAGS="$CFLAGS -msse2 -mfpmath=sse"

failed() {
  echo "windows-libs.sh: $1 failed; the last lines of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

(cd "$work/downloads" && apt-get source --download-only "${packages[@]}" >"$log" 2>&1) || failed "downloading the sources"

# The upstream tarball with Debian's patches applied, in order, in $tree.
unpack() {
  local package=$1 folder=$work/$1 patch
  mkdir -p "$folder"
  local upstream debian
  upstream=$(find "$work/downloads" -name "${package}_*.orig.tar.*" ! -name '*.asc')
  debian=$(find "$work/downloads" -name "${package}_*.debian.tar.*" ! -name '*.asc')
  tar -xf "$upstream" -C "$folder" --strip-components=1
  tar -xf "$debian" -C "$folder"
  if [ -f "$folder/debian/patches/series" ]; then
    for patch in $(grep -vE '^\s*(#|$)' "$folder/debian/patches/series" | cut -d' ' -f1); do
      patch -d "$folder" -p1 -s <"$folder/debian/patches/$patch" >>"$log" 2>&1 || failed "patching $package with $patch"
    done
  fi
  tree=$folder
}

# WAV only: FLAC and the other codecs would need their own libraries.
unpack libsndfile
cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF >>"$log" 2>&1 || failed "configuring libsndfile"
cmake --build "$tree/build" -j "$jobs" >>"$log" 2>&1 || failed "building libsndfile"
cmake --install "$tree/build" >>"$log" 2>&1 || failed "installing libsndfile"

# Only the hashing is used: no assembler (it would need m4) and no GMP.
unpack nettle
(cd "$tree" && ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static \
  --disable-assembler --disable-public-key --disable-documentation --disable-openssl >>"$log" 2>&1) \
  || failed "configuring nettle"
make -C "$tree" -j "$jobs" libnettle.a >>"$log" 2>&1 || failed "building nettle"
# Its other install rules would regenerate the configuration with autotools.
make -C "$tree" install-headers >>"$log" 2>&1 && cp "$tree/libnettle.a" "$prefix/lib/" || failed "installing nettle"

unpack fftw3
(cd "$tree" && ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static --enable-float \
  --enable-sse2 --with-our-malloc --disable-fortran --disable-doc --disable-threads >>"$log" 2>&1) || failed "configuring FFTW"
make -C "$tree" -j "$jobs" >>"$log" 2>&1 || failed "building FFTW"
make -C "$tree" install >>"$log" 2>&1 || failed "installing FFTW"

rm -rf "$work"
echo "$recipe" >"$stamp"
echo "windows-libs.sh: $host libraries built in $(( $(date +%s) - started )) s" >&2
