#!/usr/bin/env bash
# Loads the built LV2 bundle in jalv, a real LV2 host, running on a dummy JACK server of its own.
set -uo pipefail

bundle_dir=$(realpath "$1")
uri=$2
server=morvane-test-$$
export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
jack=$!
trap 'kill $jack 2>/dev/null; wait $jack 2>/dev/null' EXIT

for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done

# jalv runs the plug-in until its input ends; a closed input lets it run a few cycles and quit.
output=$( (sleep 2) | LV2_PATH="$bundle_dir" timeout 20 jalv -n morvane "$uri" 2>&1)
status=$?
echo "$output"

if [[ $status -ne 0 ]] || ! grep -q "Plugin: *$uri" <<<"$output"; then
    echo "jalv did not run the plug-in (exit $status)" >&2
    exit 1
fi
