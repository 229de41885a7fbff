#!/usr/bin/env bash
# Writes the Debian package of the Linux programs from the build of the default preset:
#   dist/ferrobox_<version>_<arch>.deb
#     /usr/bin/ferrobox, ferrobox-cli, tlbpeek (stripped as Debian strips)
#     /usr/share/applications/ferrobox.desktop, /usr/share/icons/hicolor/*/apps/ferrobox.png
#     /usr/share/doc/ferrobox/copyright, changelog.gz
#     and whatever else the build's install rules add (cmake/install.cmake: man pages and
#     completions once there are any)
# It depends on the Debian packages the programs link against (dpkg-shlibdeps, with Debian 12's
# versions) and on a font for the dialogs' Chinese. Every member is dated by the release time,
# owned by root and of a fixed mode, so two builds of one commit give the same bytes. Then
# lintian reads it, and any error fails the script.
#
# Usage: deb.sh
# Environment: FERROBOX_DIST, the output folder (default dist/); SOURCE_DATE_EPOCH, the release
# time (default: the last commit's).
set -euo pipefail
release_name=deb
source "$(dirname "$0")/common.sh"
build=$root/build
version=$(release_version "$build")
epoch=$(release_epoch)
arch=$(dpkg --print-architecture)
programs=(ferrobox ferrobox-cli tlbpeek)
for program in "${programs[@]}"; do
  [[ -x $build/bin/$program ]] || release_fail "$build/bin/$program is missing: run make release"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/ferrobox
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
for program in "${programs[@]}"; do
  [[ -f $stage/usr/bin/$program ]] || release_fail "the install rules put no usr/bin/$program"
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/bin/$program"
done
docs=$stage/usr/share/doc/ferrobox
mkdir -p "$docs"
# From the year of the first commit to the release's.
first=$(git -C "$root" log --max-parents=0 --format=%cd --date=format:%Y 2>/dev/null | sort -n | sed -n 1p)
last=$(date -u -d "@$epoch" +%Y)
years=${first:-$last}
[[ $years == "$last" ]] || years+=-$last
sed "s/@YEARS@/$years/" "$root/release/linux/copyright.in" >"$docs/copyright"
{
  echo "ferrobox ($version) unstable; urgency=medium"
  echo
  echo "  * Release $version, built from commit $(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)."
  echo
  echo " -- $(sed -n 's/^Maintainer: //p' "$root/release/linux/control.in")  $(date -u -R -d "@$epoch")"
} | gzip -9n >"$docs/changelog.gz"
# Man pages are kept compressed, as Debian policy asks.
if [[ -d $stage/usr/share/man ]]; then
  find "$stage/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
fi

# The dependencies, as dpkg-shlibdeps reads them from the programs' libraries.
mkdir -p "$work/shlibs/debian"
printf 'Source: ferrobox\n\nPackage: ferrobox\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${programs[@]/#/$stage/usr/bin/}" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; release_fail "dpkg-shlibdeps failed"; }
[[ -n $depends ]] || release_fail "dpkg-shlibdeps found no dependencies"
# The dialogs are in Chinese: without such a font they show boxes.
depends+=", fonts-wqy-zenhei | fonts-noto-cjk"

find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "${programs[@]/#/$stage/usr/bin/}"
mkdir -m 755 "$stage/DEBIAN"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
  -e "s/@DEPENDS@/$depends/" "$root/release/linux/control.in" >"$stage/DEBIAN/control"
! grep -n '@[A-Z_]*@' "$stage/DEBIAN/control" || release_fail "control.in has fields nobody fills in"
chmod 644 "$stage/DEBIAN/"*
find "$stage" -exec touch -h -d "@$epoch" {} +

mkdir -p "$dist"
deb=$dist/ferrobox_${version}_$arch.deb
rm -f "$deb"
# One compressor thread: xz splits its output into blocks by the thread count otherwise.
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group --threads-max=1 -Zxz --build "$stage" "$deb" \
  >/dev/null
if command -v lintian >/dev/null; then
  # Warnings are shown and pass; an error fails the release.
  lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log" >&2
    release_fail "lintian finds errors in $deb"
  }
  # Its tags; not its notes on how it was started.
  grep -E '^[EWIPX]: ' "$work/lintian.log" | sed 's/^/deb: lintian: /' || echo "deb: lintian: no tags"
else
  echo "deb: lintian is not installed: $deb not checked by it"
fi
echo "$deb"
