# Sourced by the Ardour tests: a throw-away home for Ardour with the dummy engine shown and the
# bundle where Ardour finds it: a VST3 bundle indexed the way Ardour's GUI would index it (the Lua
# session tool only reads that cache), an LV2 bundle on LV2_PATH.
# Expects: $1 the bundle, $name the test's name; sets: $bundle, $work, $here, $uid; exits 77 when
# Ardour is not installed and 1 (through fail) when the bundle is refused. A test that sourced
# lv2_host_common.sh first keeps its fail, its work folder and its clean-up on exit.

if ! declare -F fail >/dev/null; then
    fail() {
        echo "$name: $*" >&2
        exit 1
    }
fi

if ! command -v ardour7-lua >/dev/null 2>&1; then
    # scripts/setup installs Ardour: in CI a missing one is a broken setup, not a skip.
    [[ ${CI:-} == true ]] && fail "ardour7-lua is not installed (Debian package 'ardour')"
    echo "$name: skipped, ardour7-lua is not installed (Debian package 'ardour')"
    exit 77
fi

[[ $# -eq 1 ]] || fail "usage: $0 PATH/TO/Morvane.vst3|Morvane.lv2"
bundle=$(realpath -e "$1" 2>/dev/null) || fail "no plug-in bundle at $1"

if [[ -z ${work:-} ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
here=$(dirname "$(realpath "$0")")

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7" "$work/out"

# Release builds hide the dummy engine unless asked for it.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

if [[ $bundle == *.lv2 ]]; then
    # Ardour finds LV2 bundles through lilv at start, on LV2_PATH (which must keep the system's
    # folder: the LV2 specifications themselves are bundles there); the plug-in's id is its URI.
    [[ -e $bundle/manifest.ttl ]] || fail "$bundle is not an LV2 bundle"
    export LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2
    uid=${MORVANE_LV2_URI:-https://morvane.audio/plugins/morvane}
else
    [[ -d $bundle/Contents ]] || fail "$bundle is not a VST3 bundle"
    ln -s "$bundle" "$HOME/.vst3/$(basename "$bundle")"
    scanner=/usr/lib/ardour7/ardour-vst3-scanner
    [[ -x $scanner ]] || fail "Ardour's VST3 scanner $scanner is missing"
    scan=$(LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 30 "$scanner" -v "$HOME/.vst3/$(basename "$bundle")" 2>&1) ||
        fail "Ardour's VST3 scanner rejected the bundle: $(tail -n 1 <<<"$scan")"
    uid=$(grep -o 'VST3Info uid="[0-9A-Fa-f]*"' <<<"$scan" | head -n 1 | cut -d'"' -f2)
    [[ -n $uid ]] || fail "Ardour's VST3 scanner found no effect class in the bundle"
fi

# Runs one of our Lua scripts in Ardour's session tool with the session folder, the output folder,
# the plug-in's id, the scripts' folder and any further arguments given. A script reports a failure in out/failure.txt and writes out/done.txt once it
# has closed its session; a crash or a stop before that fails too.
run_lua() {
    local script=$1 seconds=$2
    shift 2
    local log=$work/ardour.log
    timeout "$seconds" ardour7-lua "$here/$script" "$work/session" "$work/out" "$uid" "$here" "$@" >"$log" 2>&1
    local status=$?
    if [[ -s $work/out/failure.txt ]]; then
        [[ -s $work/out/problems.txt ]] && cat "$work/out/problems.txt" >&2
        fail "$(head -n 1 "$work/out/failure.txt")"
    elif [[ ! -e $work/out/done.txt ]]; then
        local reason
        reason=$(grep -m 1 '^Error:' "$log")
        fail "${reason:-ardour7-lua stopped with status $status before closing the session: $(tail -n 1 "$log")}"
    elif [[ $status -ne 0 ]]; then
        fail "ardour7-lua exited with status $status after closing the session: $(tail -n 1 "$log")"
    fi
}
