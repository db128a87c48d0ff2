#!/usr/bin/env bash
# Builds the Debian package in build-deb/ from a clean Release build, checks what it holds and
# runs lintian on it. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --packaging

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_DEB=ON "${launcher[@]}" >/dev/null
cmake --build build-deb --target quorvane   # and the panel's module with it
rm -f build-deb/quorvane_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
deb=$(echo build-deb/quorvane_*.deb)

fail() { echo "package check: $*" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 $7 $8 }')
for path in \
  ./usr/lib/quorvane/Quorvane.app/bin/quorvane \
  ./usr/lib/quorvane/Quorvane.app/lib/quorvane/libquorvane-panel.so \
  './usr/lib/quorvane/Quorvane.app/share/quorvane/config.json->/etc/quorvane/config.json' \
  './usr/bin/quorvane->../lib/quorvane/Quorvane.app/bin/quorvane' \
  ./usr/share/applications/app.quorvane.Quorvane.desktop \
  ./usr/share/quorvane/autostart/app.quorvane.Quorvane.desktop \
  ./usr/share/icons/hicolor/scalable/apps/app.quorvane.Quorvane.svg \
  ./usr/share/icons/hicolor/48x48/apps/app.quorvane.Quorvane.png \
  ./usr/lib/quorvane/Quorvane.app/share/icons/hicolor/48x48/apps/app.quorvane.Quorvane.png \
  ./usr/share/doc/quorvane/copyright \
  ./usr/share/doc/quorvane/changelog.gz \
  ./usr/share/man/man1/quorvane.1.gz; do
  grep -qxF -- "$path" <<<"$contents" || fail "missing $path"
done
grep -q '^\./opt' <<<"$contents" && fail "nothing belongs in /opt"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "no shared-library dependencies"
dpkg-deb -f "$deb" Maintainer | grep -q '@' || fail "no maintainer"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
file "$unpacked/usr/lib/quorvane/Quorvane.app/bin/quorvane" | grep -q ', stripped' || fail "the binary is not stripped"
desktop-file-validate "$unpacked/usr/share/applications/app.quorvane.Quorvane.desktop" \
  "$unpacked/usr/share/quorvane/autostart/app.quorvane.Quorvane.desktop"
apt-get install --simulate -q "./$deb" >/dev/null || fail "apt cannot install it"

lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
