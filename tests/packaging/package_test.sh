#!/usr/bin/env bash
# Builds the Debian package from the build folder given and checks it as Debian would:
# lintian without errors, the libraries' dependencies found, the site's files marked as
# configuration, the manual pages, the icon and the documents in place.
set -euo pipefail
build_dir=$1
cpack_command=${2:-cpack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack_command" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/conferencia-fisica_*.deb)

# Exit status 1: errors reported; 2: lintian could not check the package.
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
[ "$status" -eq 0 ] || fail "lintian (exit $status)"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libc6 (' 'libqt6widgets6 (' 'libpq5 (' libqt6sql6-psql; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Description | sed -n '2p')" ] || fail "no long description"

dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
for conffile in /etc/conferencia/conferencia.ini /etc/logrotate.d/conferencia; do
    grep -qx "$conffile" "$work/conffiles" || fail "$conffile is not a conffile"
done

dpkg-deb -x "$deb" "$work/root"
for file in usr/share/man/man1/conferencia-host.1.gz usr/share/man/man1/zpl2png.1.gz \
    usr/share/man/man1/conferencia-importa-nfe.1.gz usr/bin/conferencia-importa-nfe \
    usr/share/icons/hicolor/scalable/apps/conferencia.svg usr/share/doc/conferencia-fisica/copyright \
    usr/share/doc/conferencia-fisica/changelog.gz usr/share/applications/conferencia-host.desktop; do
    [ -s "$work/root/$file" ] || fail "missing $file"
done
# The menu entry names no server (the site's service is then used) and shows the icon.
desktop="$work/root/usr/share/applications/conferencia-host.desktop"
grep -qx 'Exec=conferencia-host --modeless' "$desktop" || fail "menu entry: $(grep Exec "$desktop")"
grep -qx 'Icon=conferencia' "$desktop" || fail "menu entry icon: $(grep Icon "$desktop")"
# The site's file that is installed sets the service the menu entry uses.
grep -qx 'servico=conferencia' "$work/root/etc/conferencia/conferencia.ini" || fail "no servico in the site's file"
echo "package ok: $(basename "$deb")"
