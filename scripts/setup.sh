#!/usr/bin/env bash
# Installs everything the build and the tests need. Safe to run again: it does
# nothing when all is present. Needs root (or sudo).
#   setup.sh          everything
#   setup.sh --linux  only what the Linux plug-ins, tools and tests need, a
#                     small part of the whole (scripts/build.sh starts with it)
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

linux_packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev
  libx11-dev libxtst-dev
  libcli11-dev libsndfile1-dev libfftw3-dev libstb-dev nettle-dev nlohmann-json3-dev
  lv2-dev liblilv-dev
  pybind11-dev python3-dev python3-numpy
  help2man dpkg-dev
)
# The Windows builds and Wine, the sanitizer and fuzz builds, the virtual
# display, Slurm, the release packages, the peers of the benchmark, and the
# Python tests with a Dask cluster.
other_packages=(
  clang libclang-rt-dev llvm
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386
  qemu-user-static xvfb xauth x11-utils xfonts-base netpbm
  slurm-wlm munge
  zip unzip lintian
  make patch xz-utils
  locales
  dpf-plugins-vst
  lilv-utils sordi dpf-plugins-lv2
  python3-pytest python3-distributed
)
case "${1:-}" in
  --linux) everything=no; packages=("${linux_packages[@]}") ;;
  "") everything=yes; packages=("${linux_packages[@]}" "${other_packages[@]}") ;;
  *) echo "usage: setup.sh [--linux]" >&2; exit 2 ;;
esac

# Debian's source packages: scripts/windows-libs.sh cross-builds libraries from them.
sources_listed=yes
source_list=/etc/apt/sources.list.d/debian-sources.sources
if [ "$everything" = yes ] && [ ! -f "$source_list" ]; then
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | $SUDO tee "$source_list" >/dev/null
  sources_listed=no
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ] || [ "$sources_listed" = no ]; then
  if [ "$everything" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q
  if [ "${#missing[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

[ "$everything" = yes ] || exit 0

# This machine cannot run 32-bit x86 code; hand such programs to the emulator.
if ! mountpoint -q /proc/sys/fs/binfmt_misc; then
  $SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    | $SUDO tee /proc/sys/fs/binfmt_misc/register >/dev/null
fi

# A locale that writes a decimal comma, for the validator's locale check.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
