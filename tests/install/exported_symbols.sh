#!/usr/bin/env bash
# A plug-in binary must export its format's entry points and nothing else: every other exported
# name can clash with another plug-in's copy in the same host and is flagged by linters.
# Usage: exported_symbols.sh BINARY ENTRY_POINT...
set -euo pipefail

binary=$1
shift
wanted=("$@")

exported=$(nm -D --defined-only --format=posix "$binary" | awk '{ print $1 }' | sort -u)
status=0

for name in "${wanted[@]}"; do
    grep -qxF "$name" <<<"$exported" || { echo "$binary does not export $name" >&2; status=1; }
done

extra=$(grep -vxF -f <(printf '%s\n' "${wanted[@]}") <<<"$exported" || true)
if [[ -n "$extra" ]]; then
    echo "$binary exports $(wc -l <<<"$extra") names beyond its entry points:" >&2
    head -20 <<<"$extra" >&2
    status=1
fi

[[ $status -eq 0 ]] && echo "$binary exports only: ${wanted[*]}"
exit $status
