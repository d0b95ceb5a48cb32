#!/usr/bin/env bash
# Runs lv2_validate on the built bundle. The framework generates the bundle's Turtle files, and
# the validator's schemas object to a few things it writes there: those complaints are listed here
# as expected. Any other complaint fails the test.
set -uo pipefail

bundle=$1
expected=(
    'Subject not in domain <http://lv2plug.in/ns/lv2core#Port>'          # portProperty on parameters
    'Use of undefined property'                                          # ui:noUserResize
    'Property <[^>]*:Program> has no label'                              # the framework's program parameter
    'Object not in range <http://lv2plug.in/ns/lv2core#Feature>'         # options:interface as a feature
    'Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>'
)

output=$(lv2_validate "$bundle"/*.ttl 2>&1)
echo "$output"

errors=$(echo "$output" | grep -E '^(error|warning):' || true)
pattern=$(IFS='|'; echo "${expected[*]}")
unexpected=$(echo "$errors" | grep -v -E "$pattern" | grep -v '^$' || true)

if ! grep -q 'checked [0-9]* restrictions' <<<"$output"; then
    echo "lv2_validate did not run its checks" >&2
    exit 1
fi

if [[ -n "$unexpected" ]]; then
    echo "unexpected lv2_validate complaints:" >&2
    echo "$unexpected" >&2
    exit 1
fi

echo "lv2_validate: only the framework's known complaints"
