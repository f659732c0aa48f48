#!/usr/bin/env bash
# Checks the release in dist/: the checksums; the Debian package by lintian
# (an error, or a binary that is not hardened, fails; warnings are shown), then
# unpacked into a scratch root, each installed plug-in loaded through its entry
# by the installed validator, the LV2 bundles listed and described by lilv, the
# Python module imported and rendering, the installed tools' versions and manual pages,
# the changelog's newest version; then installed on this machine through apt
# (as root or through sudo), its tools, plug-ins and Python module run from
# there, and purged again, nothing of it left behind; the licence in the tarball
# and the zips; each Windows zip holds programs and libraries of exactly its bitness.
#   check-packages.sh          all of dist/
#   check-packages.sh --linux  the Debian package and the tarball (package.sh --linux)
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  --linux) windows=no ;;
  "") windows=yes ;;
  *) echo "usage: check-packages.sh [--linux]" >&2; exit 2 ;;
esac

version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
scratch=$(mktemp -d)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# Waits for another apt or dpkg to finish instead of failing at once.
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -q -y -o DPkg::Lock::Timeout=600 "$@"; }
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" {print $2}' | sort; }
on_machine() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qv '^not-installed$'; }
# What the check installed on this machine (the package, and any package apt
# brought for it), purged again whichever way the check ends.
packages_before=""
purge_what_was_added() {
  [ -n "$packages_before" ] || return 0
  local added=()
  mapfile -t added < <( (comm -13 <(echo "$packages_before") <(installed_packages)
    if on_machine quorvel; then echo quorvel; fi) | sort -u)
  packages_before=""
  [ "${#added[@]}" -eq 0 ] || apt_get remove --purge "${added[@]}"
}
cleanup() {
  purge_what_was_added >/dev/null || echo "check-packages.sh: could not purge what the check installed" >&2
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "check-packages.sh: $*" >&2; exit 1; }

(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"

deb="dist/quorvel_${version}_amd64.deb"
lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1 || lintian_failed=1
cat "$scratch/lintian.log"
[ -z "${lintian_failed:-}" ] || fail "lintian finds errors in the Debian package"
! grep -q ': hardening-' "$scratch/lintian.log" || fail "the Linux binaries lack some of the hardening"

dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root/usr"
for tool in quorvel-render quorvel-validate; do
  [ "$("$root/bin/$tool" --version)" = "$tool $version" ] || fail "installed $tool does not say version $version"
done
for plugin in QuorvelMono QuorvelPoly; do
  "$root/bin/quorvel-validate" --level 1 "$root/lib/vst/$plugin.so" >"$scratch/validate.log" \
    || { cat "$scratch/validate.log"; fail "installed $plugin.so does not load and answer"; }
done
# The CLAP plug-ins where hosts look, rendering their VST 2 twins' bits.
"$root/bin/quorvel-render" "$root/lib/clap/QuorvelMono.clap" "$root/share/doc/quorvel/demo/bassline.mid" \
  -o "$scratch/bassline-clap.wav" --no-picture >/dev/null || fail "the packaged QuorvelMono.clap does not render"
"$root/bin/quorvel-render" "$root/lib/vst/QuorvelMono.so" "$root/share/doc/quorvel/demo/bassline.mid" \
  -o "$scratch/bassline-vst.wav" --no-picture >/dev/null
cmp -s "$scratch/bassline-clap.wav" "$scratch/bassline-vst.wav" \
  || fail "the packaged QuorvelMono.clap renders other bits than QuorvelMono.so"
# The LV2 bundles as an LV2 host finds them: both listed, every port described.
lv2_list=$(LV2_PATH="$root/lib/lv2" lv2ls)
for plugin in QuorvelMono QuorvelPoly; do
  grep -qx "urn:quorvel:$plugin" <<<"$lv2_list" || fail "lv2ls does not list the installed $plugin bundle"
  parameters=$("$root/bin/quorvel-render" --info "$root/lib/vst/$plugin.so" | awk '/^Parameters:/ {print $2}')
  ports=$(LV2_PATH="$root/lib/lv2" lv2info "urn:quorvel:$plugin" | grep -cE '^\s+Port [0-9]+:$')
  [ "$ports" = $((parameters + 3)) ] \
    || fail "lv2info shows $ports ports of $plugin, not MIDI in, two outputs and $parameters parameters"
done
# The Python module as Debian's python3 finds it once installed: it renders
# through the installed plug-in, and its batches through the installed tool.
QUORVEL_RENDER="$root/bin/quorvel-render" PYTHONPATH="$root/lib/python3/dist-packages" /usr/bin/python3 -c "
import sys, quorvel
assert quorvel.__version__ == '$version', quorvel.__version__
audio = quorvel.Plugin('$root/lib/vst/QuorvelPoly.so').render([(0.0, 60, 100, 0.5)], tail=1.0)
job = {'plugin': '$root/lib/vst/QuorvelMono.so', 'midi': '$root/share/doc/quorvel/demo/bassline.mid'}
batch = list(quorvel.render_many([job], workers=1))
sys.exit(0 if audio.shape[0] == 2 and abs(audio).max() > 0.01 and batch[0].ok else 1)
" || fail "the installed Python module does not render"
[ -f "$root/share/doc/quorvel/README.md" ] && [ -f "$root/share/doc/quorvel/demo/bassline.mid" ] \
  || fail "the documentation or the demo is missing from the package"
for tool in quorvel-render quorvel-validate; do
  page=$(zcat "$root/share/man/man1/$tool.1.gz" 2>/dev/null) && grep -q "^\.TH .*\"$tool $version\"" <<<"$page" \
    || fail "the manual page of $tool is missing or not made from this version"
done
zcat "$root/share/doc/quorvel/changelog.gz" >"$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" --show-field Version)" = "$version" ] \
  || fail "the package's changelog does not begin with version $version: is it in CHANGELOG.md?"
# Installed as users install it, by apt on this machine. One left by a check
# that was killed goes first.
if on_machine quorvel; then
  echo "check-packages.sh: quorvel $(dpkg-query -W -f='${Version}' quorvel) is on this machine already (an interrupted check?): purging it first"
  apt_get remove --purge quorvel >/dev/null
fi
# The package's paths that are here before it: folders it shares, most of all.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\.||; s|/$||' | grep . >"$scratch/package-paths"
while read -r path; do
  [ ! -e "$path" ] || echo "$path"
done <"$scratch/package-paths" >"$scratch/paths-before"
packages_before=$(installed_packages)
apt_get install --no-install-recommends "$(pwd)/$deb" >"$scratch/apt.log" 2>&1 \
  || { cat "$scratch/apt.log"; fail "apt cannot install $deb"; }
on_machine quorvel || fail "apt did not install $deb"
for tool in quorvel-render quorvel-validate; do
  [ "$(/usr/bin/$tool --version)" = "$tool $version" ] || fail "$tool installed by apt does not say version $version"
done
installed="$scratch/installed"
mkdir "$installed"
for plugin in QuorvelMono QuorvelPoly; do
  /usr/bin/quorvel-validate --level 1 "/usr/lib/vst/$plugin.so" >"$scratch/validate.log" \
    || { cat "$scratch/validate.log"; fail "$plugin.so installed by apt does not load and answer"; }
done
# The installed render is the packaged one's; lilv finds the bundle where
# apt put it, on its own path.
demo=/usr/share/doc/quorvel/demo
/usr/bin/quorvel-render /usr/lib/vst/QuorvelMono.so "$demo/bassline.mid" -o "$installed/bassline.wav" --no-picture >/dev/null \
  || fail "quorvel-render installed by apt does not render through the installed QuorvelMono.so"
"$root/bin/quorvel-render" "$root/lib/vst/QuorvelMono.so" "$root/share/doc/quorvel/demo/bassline.mid" \
  -o "$scratch/bassline.wav" --no-picture >/dev/null
cmp -s "$installed/bassline.wav" "$scratch/bassline.wav" || fail "the render installed by apt differs from the package's"
env -u LV2_PATH /usr/bin/quorvel-render urn:quorvel:QuorvelPoly "$demo/chords.mid" -o "$installed/chords.wav" \
  --no-picture >/dev/null || fail "quorvel-render installed by apt does not find and render the installed QuorvelPoly LV2 bundle"
# From outside the source tree, so only the installed module can be found; as
# root, Python writes its bytecode beside it, which the purge must take too.
(cd "$installed" && env -u PYTHONPATH -u QUORVEL_RENDER -u PYTHONDONTWRITEBYTECODE PATH=/usr/bin:/bin /usr/bin/python3 -c "
import sys, quorvel
assert quorvel.__file__.startswith('/usr/lib/python3/dist-packages/quorvel/'), quorvel.__file__
assert quorvel.__version__ == '$version', quorvel.__version__
audio = quorvel.Plugin('/usr/lib/vst/QuorvelPoly.so').render([(0.0, 60, 100, 0.5)], tail=1.0)
batch = list(quorvel.render_many([{'plugin': '/usr/lib/vst/QuorvelMono.so', 'midi': '$demo/bassline.mid'}], workers=1))
sys.exit(0 if audio.shape[0] == 2 and abs(audio).max() > 0.01 and batch[0].ok else 1)
") || fail "the Python module installed by apt does not render"
# Purged, nothing of it may be left but what was here before.
purge_what_was_added >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt cannot purge quorvel"; }
left=$(while read -r path; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || echo "$path"
done <"$scratch/package-paths" | grep -vxF -f "$scratch/paths-before" || true)
[ -z "$left" ] || fail "left after quorvel was purged: $(paste -sd' ' <<<"$left")"

# Listed first: grep -q stops reading early, which a pipe would count as tar failing.
listing=$(tar -tzf "dist/quorvel-$version-linux-x86_64.tar.gz")
grep -q "lib/vst/QuorvelPoly.so$" <<<"$listing" || fail "the tarball lacks the plug-ins"
grep -q "lib/lv2/QuorvelPoly.lv2/manifest.ttl$" <<<"$listing" || fail "the tarball lacks the LV2 bundles"
for needed in LICENSE share/doc/quorvel/copyright; do
  grep -q "^quorvel-$version-linux-x86_64/$needed$" <<<"$listing" || fail "the tarball lacks $needed"
done

[ "$windows" = yes ] || { echo "Linux packages of version $version check out."; exit 0; }
for bits in x86:i386 x86_64:x86-64; do
  arch=${bits%%:*} machine=${bits##*:}
  unzip -q "dist/quorvel-$version-windows-$arch.zip" -d "$scratch/$arch"
  count=0
  while read -r file; do
    [[ "$(objdump -f "$file")" == *"file format pei-$machine"$'\n'* ]] || fail "$file is not $machine code"
    count=$((count + 1))
  done < <(find "$scratch/$arch" -iname '*.dll' -o -iname '*.exe')
  for needed in VstPlugins/QuorvelMono.dll VstPlugins/QuorvelPoly.dll bin/quorvel-render.exe bin/quorvel-validate.exe \
      INSTALL-Windows.txt LICENSE.txt COPYRIGHT.txt; do
    [ -f "$scratch/$arch/quorvel-$version-windows-$arch/$needed" ] || fail "the $arch zip lacks $needed"
  done
  echo "windows-$arch zip: $count programs and libraries, all $machine"
done
echo "Packages of version $version check out."
