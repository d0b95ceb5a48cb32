#!/usr/bin/env bash
# Makes the .deb from a build tree, as scripts/package does from its Release tree (under a strict
# umask, which must not show in the package), and checks what apt and dpkg will see: the name, the
# version of the one project(VERSION), the control fields a Debian archive expects, dependencies
# found from the binaries, and files only below /usr, with no scripts run as root; then lintian's
# verdict: no error and no warning that the package does not override.
# Usage: debian_package.sh BUILD_DIR VERSION
set -uo pipefail

build=$(realpath "$1")
version=$2
arch=$(dpkg --print-architecture)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! (umask 077 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out") >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    exit 1
fi

deb=$out/morvane_${version}-1_${arch}.deb
[[ -f $deb ]] || { echo "no $deb; made: $(ls "$out")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
expected_fields=(
    "Package=morvane"
    "Version=${version}-1"
    "Architecture=${arch}"
    "Section=sound"
    "Priority=optional"
)
for pair in "${expected_fields[@]}"; do
    name=${pair%%=*}
    [[ $(field "$name") == "${pair#*=}" ]] || fail "$name is '$(field "$name")', not '${pair#*=}'"
done
for name in Maintainer Description Homepage; do
    [[ -n $(field "$name") ]] || fail "no $name"
done
depends=$(field Depends)
# Found from the binaries (libc6, libasound2, libfreetype6), and opened by name at run time (libx11-6).
for library in libc6 libasound2 libfreetype6 libx11-6; do
    grep -q "\\b$library\\b" <<<"$depends" || fail "Depends ('$depends') lacks $library"
done

control=$(dpkg-deb -I "$deb")
for script in preinst postinst prerm postrm; do
    grep -qw "$script" <<<"$control" && fail "the package runs a $script script"
done

files=$(dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//')
outside=$(grep -v -e '^\./$' -e '^\./usr/' <<<"$files" || true)
[[ -z $outside ]] || fail "files outside /usr: $outside"

while read -r wanted; do
    grep -qx "\./$wanted" <<<"$files" || fail "the package lacks /$wanted"
done <<EOF
usr/lib/vst3/Morvane.vst3/Contents/$(uname -m)-linux/[^/]*\.so
usr/lib/lv2/Morvane.lv2/[^/]*\.so
usr/lib/lv2/Morvane.lv2/manifest.ttl
usr/bin/morvane
usr/bin/morvane-render
usr/bin/morvane-snapshot
usr/share/applications/morvane.desktop
usr/share/icons/hicolor/48x48/apps/morvane.png
usr/share/man/man1/morvane\.1\.gz
usr/share/man/man1/morvane-render\.1\.gz
usr/share/man/man1/morvane-snapshot\.1\.gz
usr/share/doc/morvane/copyright
usr/share/doc/morvane/changelog\.Debian\.gz
EOF

# The changelog's top entry is this version: a new project(VERSION) needs a new entry.
changelog_version=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/morvane/changelog.Debian.gz |
    gunzip | dpkg-parsechangelog -l - -S Version 2>/dev/null)
[[ $changelog_version == "${version}-1" ]] ||
    fail "the changelog's top entry is '$changelog_version', not ${version}-1 (add an entry to cmake/debian/changelog)"

for presets in usr/lib/vst3/Morvane.vst3/Contents/Resources/Presets usr/lib/lv2/Morvane.lv2/Contents/Resources/Presets \
               usr/share/morvane/factory-presets; do
    grep -q "^\./$presets/.*\.mrv$" <<<"$files" || fail "no factory presets in /$presets"
done

echo "--- lintian"
if ! lintian --fail-on error,warning --no-tag-display-limit "$deb"; then
    fail "lintian finds errors or warnings (fix them, or override one the package cannot avoid in cmake/debian/lintian-overrides with its reason)"
fi

((failures == 0)) && echo "$(basename "$deb"): fields and files as a Debian system expects, and lintian agrees"
exit $((failures > 0))
