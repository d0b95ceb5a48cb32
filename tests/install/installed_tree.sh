#!/usr/bin/env bash
# What `cmake --install` ships, checked where it lands (a temporary DESTDIR with the /usr prefix a
# package uses): the bundles are small and stripped with their debug information kept, and load in
# the framework's hosting and in jalv; the LV2 description validates; the installed programs find
# their factory presets; the desktop entry is valid and names an installed program and icon; each
# program has a manual page that names what its usage names.
# Usage: installed_tree.sh BUILD_DIR HOST_TESTS LV2_URI
set -uo pipefail

build=$(realpath "$1")
host_tests=$2
uri=$3
here=$(dirname "$(realpath "$0")")

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
usr=$root/usr
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log" >&2
    rm -f "$root.log"
    echo "cmake --install failed" >&2
    exit 1
fi
rm -f "$root.log"

vst3=$usr/lib/vst3/Morvane.vst3
lv2=$usr/lib/lv2/Morvane.lv2
limit=$((10 * 1024 * 1024))

for bundle in "$vst3" "$lv2"; do
    [[ -d $bundle ]] || { fail "no $bundle"; continue; }
    size=$(du -sb "$bundle" | cut -f1)
    echo "$(basename "$bundle"): $size bytes installed"
    ((size <= limit)) || fail "$bundle is $size bytes, more than 10 MiB"
done

# Every installed binary is stripped and points to a debug file, beside the build, that still
# has its line tables.
while IFS= read -r -d '' file; do
    [[ $(head -c 4 "$file" | tr -d '\0') == $'\x7fELF' ]] || continue
    sections=$(readelf -S --wide "$file")
    grep -q '\.debug_info' <<<"$sections" && fail "$file still carries debug information"
    grep -q '\.symtab' <<<"$sections" && fail "$file still carries its symbol table"
    link=$(readelf --string-dump=.gnu_debuglink "$file" 2>/dev/null | awk '/\[ *0\]/ { print $3 }')
    debug=$build/debug/${file#"$root"/}.debug
    if [[ $link != "$(basename "$debug")" || ! -f $debug ]]; then
        fail "$file is not linked to its debug file $debug (link '${link}')"
    # Through a variable: with pipefail, grep -q quitting at its first match can fail readelf
    # (SIGPIPE) and with it the pipeline, depending on timing.
    elif debug_sections=$(readelf -S --wide "$debug" 2>/dev/null) && ! grep -q '\.debug_line' <<<"$debug_sections"; then
        fail "$debug holds no line tables"
    fi
done < <(find "$usr" -type f -print0)

echo "--- the installed bundles through the framework's hosting"
MORVANE_TEST_VST3=$vst3 MORVANE_TEST_LV2=$lv2 "$host_tests" --gtest_brief=1 --gtest_filter=-*Editor* ||
    fail "the installed bundles misbehave in the framework's hosting"

echo "--- the installed LV2 bundle in jalv"
"$here/../host/jalv_smoke.sh" "$usr/lib/lv2" "$uri" >/dev/null || fail "jalv could not run the installed LV2 bundle"

echo "--- the installed VST3 bundle in Ardour"
"$here/../host/ardour_smoke.sh" "$vst3" >/dev/null
status=$?
((status == 0 || status == 77)) || fail "Ardour could not run the installed VST3 bundle"

echo "--- the installed LV2 bundle's description"
"$here/../host/lv2_validate.sh" "$lv2" >/dev/null || fail "the installed LV2 bundle's Turtle files do not validate"
echo "--- the installed standalone app on JACK"
click=$build/tests/host/morvane_click_echo
if [[ -x $click ]]; then
    JACK_FIRST_START_ONLY=1 "$here/../host/standalone_jack.sh" "$usr/bin/morvane" "$click" >/dev/null
    status=$?
    ((status == 0 || status == 77)) || fail "the installed standalone app does not play through JACK"
fi

echo "--- the installed programs and their presets"
# Run by name from the PATH, as a user would: the programs must find share/morvane all the same.
listed=$(cd "$root" && PATH=$usr/bin:$PATH morvane-render --list-presets 2>&1)
built=$("$build/tools/render/morvane-render" --list-presets 2>&1)
[[ -n $built && $listed == "$built" ]] ||
    fail "the installed renderer lists other presets than the build's: '${listed}' instead of '${built}'"

echo "--- the desktop entry"
entry=$usr/share/applications/morvane.desktop
if desktop-file-validate "$entry"; then
    exec_name=$(sed -n 's/^Exec="\([^"]*\)".*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [[ -x $usr/bin/$exec_name ]] || fail "the desktop entry starts '$exec_name', which is not installed in bin"
    compgen -G "$usr/share/icons/hicolor/*/apps/$icon.png" >/dev/null || fail "no hicolor icon '$icon' installed"
else
    fail "desktop-file-validate rejects $entry"
fi

echo "--- the manual pages"
# Every option and command a program's usage names is described in its page, so that a new option
# cannot go unmentioned there.
usage_of() { "$usr/bin/$1" "${@:2}" 2>&1; }
for program in morvane morvane-render morvane-snapshot; do
    page=$usr/share/man/man1/$program.1.gz
    if [[ ! -f $page ]]; then
        fail "no manual page for $program"
        continue
    fi
    text=$(MANWIDTH=200 man -l "$page" 2>&1)
    case $program in
        morvane-render) words=$(usage_of morvane-render --help | grep -o -- '--[a-z-]*' | sort -u) ;;
        morvane-snapshot) words=$(usage_of morvane-snapshot | grep -oE -- '--[a-z-]+|snapshot [a-z]+' | sed 's/^snapshot //' | sort -u) ;;
        *) words= ;;
    esac
    for word in $words; do
        grep -qw -- "$word" <<<"$text" || fail "the manual page of $program does not mention $word"
    done
done

((failures == 0)) && echo "the installed tree is complete and works"
exit $((failures > 0))
