#!/usr/bin/env bash
# The install rules where they go wrong quietly: modes under a strict umask, prefixes whose paths
# hold non-ASCII characters and spaces, one uninstall list per prefix, nothing an install writes
# into the build tree that another prefix's install needs to write too, and desktop entries whose
# Exec path needs quoting.
# Usage: install_rules.sh BUILD_DIR
set -uo pipefail

build=$(realpath "$1")
steps=$(dirname "$(realpath "$0")")/../../cmake/InstallSteps.cmake
uninstall=$(dirname "$steps")/Uninstall.cmake
template=$(dirname "$steps")/../resources/desktop/morvane.desktop.in

# The list the install rules keep for a prefix (see morvane_installed_list).
list_of() {
    local name=${1//%/%25}
    echo "$build/installed/${name//\//%2F}.txt"
}

work=$(mktemp -d)
# Both prefixes hold characters file(STRINGS) would cut a path at, and a space.
first="$work/Prüfung ünïcødé ✓/usr"
second="$work/zweite Präfix/usr"
# The debug files and lists of the installs below $work are kept in the build tree: they go too.
cleanup() {
    rm -rf "$work" "$build/debug$work" "$(list_of "$first")" "$(list_of "$second")"
    local folder
    folder=$(dirname "$build/debug$work")
    while [[ $folder != "$build/debug" ]] && rmdir "$folder" 2>/dev/null; do
        folder=$(dirname "$folder")
    done
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

install_into() { # PREFIX: a live install (no DESTDIR), as `sudo cmake --install` or scripts/run do
    if ! cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        fail "cmake --install --prefix '$1' failed"
        return 1
    fi
}

echo "--- an install with umask 077 below '$first'"
find "$build" -mindepth 1 \( -path "$build/Testing" -o -path "$build/tests" \) -prune -o -type d -print | sort >"$work/folders.before"
touch "$work/marker"
(umask 077 && install_into "$first") || exit 1

# Modes: programs and folders 0755, everything else 0644, whatever the umask was.
while IFS= read -r -d '' path; do
    mode=$(stat -c %a "$path")
    if [[ -d $path || $path == "$first/bin/"* ]]; then
        wanted=755
    else
        wanted=644
    fi
    [[ $mode == "$wanted" ]] || fail "${path#"$first"/} has mode $mode, not $wanted"
done < <(find "$first" -print0)
[[ -n $(find "$first/share/man/man1" -name 'morvane*.1.gz' 2>/dev/null) ]] || fail "no manual pages in share/man/man1"

# What the install wrote into the build tree: CMake's manifest, this prefix's list and its debug
# files. Anything else would be shared by installs below other prefixes, and one made as root would
# keep a later install as a user from writing it. (ctest's Testing folder and the tests' working
# folders are left out: tests running beside this one write there.)
list=$(list_of "$first")
[[ -f $list ]] || fail "no list $list of what was installed below the first prefix"
while IFS= read -r file; do
    case $file in
        "$build/install_manifest.txt" | "$list" | "$build/debug$first/"*) ;;
        *) fail "the install wrote $file into the build tree" ;;
    esac
done < <(find "$build" \( -path "$build/Testing" -o -path "$build/tests" \) -prune -o -type f -newer "$work/marker" -print)
find "$build" -mindepth 1 \( -path "$build/Testing" -o -path "$build/tests" \) -prune -o -type d -print | sort >"$work/folders.after"
while IFS= read -r folder; do
    [[ $folder == "$build/debug/"* ]] || fail "the install made the folder $folder in the build tree"
done < <(comm -13 "$work/folders.before" "$work/folders.after")

# The list names every installed file by its full path.
while IFS= read -r -d '' file; do
    grep -qxF "$file" "$list" || fail "the list lacks $file"
done < <(find "$first" -type f -print0)

echo "--- a second prefix keeps its own list"
install_into "$second" || exit 1
[[ -f $list ]] || fail "the install below the second prefix took the first prefix's list"
[[ -f $(list_of "$second") ]] || fail "no list of what was installed below the second prefix"

echo "--- uninstalling the first prefix"
cmake "-DINSTALLED=$list" -P "$uninstall" >"$work/uninstall.log" 2>&1 || {
    cat "$work/uninstall.log" >&2
    fail "the uninstall of the first prefix failed"
}
left=$(find "$first" -type f)
[[ -z $left ]] || fail "the uninstall left: $left"
for folder in lib/vst3/Morvane.vst3 lib/lv2/Morvane.lv2 share/morvane share/doc/morvane; do
    [[ ! -e $first/$folder ]] || fail "the uninstall left the folder $folder"
done
[[ ! -e $list ]] || fail "the uninstall kept its list"
[[ -x $second/bin/morvane-render && -f $(list_of "$second") ]] ||
    fail "uninstalling the first prefix touched the second"

cmake "-DINSTALLED=$(list_of "$second")" -P "$uninstall" >/dev/null 2>&1 || fail "the uninstall of the second prefix failed"
[[ -z $(find "$second" -type f) ]] || fail "the uninstall of the second prefix left files"

echo "--- desktop entries for per-user installs below awkward home folders"
# A program path, and the Exec line freedesktop.org's desktop entry rules want for it: quoted,
# with " \` $ \ escaped inside the quotes and every backslash doubled again, % doubled.
cases=(
    '/home/plain/.local/bin/morvane|Exec="/home/plain/.local/bin/morvane"'
    '/home/with space/.local/bin/morvane|Exec="/home/with space/.local/bin/morvane"'
    '/home/Zoë Šťastná/.local/bin/morvane|Exec="/home/Zoë Šťastná/.local/bin/morvane"'
    '/home/$USER/bin/morvane|Exec="/home/\\$USER/bin/morvane"'
    '/home/a"b/bin/morvane|Exec="/home/a\\"b/bin/morvane"'
    '/home/a`b`/bin/morvane|Exec="/home/a\\`b\\`/bin/morvane"'
    '/home/a\b/bin/morvane|Exec="/home/a\\\\b/bin/morvane"'
    '/home/100%/bin/morvane|Exec="/home/100%%/bin/morvane"'
)
cat >"$work/entry.cmake" <<EOF
include("$steps")
set(CMAKE_INSTALL_PREFIX "\$ENV{PREFIX}")
morvane_install_desktop_entry("$template" "\$ENV{STAGING}" "\$ENV{EXEC_PATH}" applications)
EOF
for case in "${cases[@]}"; do
    exec_path=${case%%|*}
    wanted=${case#*|}
    echo "case: $exec_path"
    rm -rf "$work/entry"
    mkdir -p "$work/entry/staging"
    if ! PREFIX=$work/entry EXEC_PATH=$exec_path STAGING=$work/entry/staging cmake -P "$work/entry.cmake" >/dev/null; then
        fail "no desktop entry for $exec_path"
        continue
    fi
    entry=$work/entry/applications/morvane.desktop
    line=$(grep '^Exec=' "$entry")
    [[ $line == "$wanted" ]] || fail "for $exec_path: '$line', not '$wanted'"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry for $exec_path"
done

((failures == 0)) && echo "modes, lists, uninstall and desktop entries as they should be"
exit $((failures > 0))
