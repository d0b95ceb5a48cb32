#!/usr/bin/env bash
# Runs lv2_validate on an LV2 bundle's Turtle files, and checks what the validator's schemas leave
# out but lv2lint and hosts read: every value a parameter declares (default, minimum, maximum,
# scale points) is a literal of the parameter's range, a float written as a float. The framework
# writes these files and the build's finishing step corrects them: any complaint fails the test.
# Usage: lv2_validate.sh BUNDLE
set -uo pipefail

bundle=$1
failures=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

output=$(lv2_validate "$bundle"/*.ttl 2>&1)
echo "$output"
if ! grep -q 'checked [0-9]* restrictions' <<<"$output"; then
    echo "lv2_validate did not run its checks" >&2
    exit 1
fi
complaints=$(grep -E '^(error|warning):' <<<"$output" || true)
if [[ -n $complaints ]] || ! grep -q '^Found 0 errors' <<<"$output"; then
    echo "lv2_validate complains:" >&2
    echo "${complaints:-(see above)}" >&2
    failures=$((failures + 1))
fi

# One file at a time: blank node names are the file's own.
for file in "$bundle"/*.ttl; do
    if ! triples=$(sordi -i turtle -o ntriples "$file" "file://$(realpath "$file")" 2>"$errors"); then
        echo "sordi cannot read $file: $(cat "$errors")" >&2
        failures=$((failures + 1))
        continue
    fi
    mismatches=$(awk '
        function datatype(object) {
            if (object ~ /^"/) {
                if (match(object, /\^\^<[^>]*>$/)) return substr(object, RSTART + 3, RLENGTH - 4)
                return "string"
            }
            return "resource"
        }
        match($0, /^[^ ]+ <[^>]*> /) {
            split(substr($0, 1, RLENGTH - 1), head, " ")
            subject = head[1]
            predicate = substr(head[2], 2, length(head[2]) - 2)
            object = substr($0, RLENGTH + 1)
            sub(/ \.$/, "", object)
            if (predicate ~ /rdf-schema#range$/) range[subject] = object
            else if (predicate ~ /lv2core#(default|minimum|maximum)$/) {
                n++; owner[n] = subject; what[n] = predicate; value[n] = object
            }
            else if (predicate ~ /lv2core#scalePoint$/) point_of[object] = subject
            else if (predicate ~ /rdf-syntax-ns#value$/) {
                n++; owner[n] = "point:" subject; what[n] = "rdf:value"; value[n] = object
            }
        }
        END {
            want["<http://lv2plug.in/ns/ext/atom#Float>"] = "XMLSchema#(decimal|double|float)$"
            want["<http://lv2plug.in/ns/ext/atom#Double>"] = "XMLSchema#(decimal|double|float)$"
            want["<http://lv2plug.in/ns/ext/atom#Int>"] = "XMLSchema#(integer|int)$"
            want["<http://lv2plug.in/ns/ext/atom#Long>"] = "XMLSchema#(integer|int|long)$"
            want["<http://lv2plug.in/ns/ext/atom#Bool>"] = "XMLSchema#boolean$"
            for (i = 1; i <= n; i++) {
                subject = owner[i]
                if (subject ~ /^point:/) subject = point_of[substr(subject, 7)]
                if (!(subject in range)) continue
                if (!(range[subject] in want)) {
                    print subject " has a range this check does not know: " range[subject]
                    continue
                }
                if (datatype(value[i]) !~ want[range[subject]])
                    print subject " " what[i] " " value[i] " is not a literal of its range " range[subject]
            }
        }' <<<"$triples")
    if [[ -n $mismatches ]]; then
        echo "$(basename "$file"): values that do not match their declared range:" >&2
        echo "$mismatches" >&2
        failures=$((failures + 1))
    fi
done

((failures == 0)) && echo "lv2_validate: no complaints; every parameter value matches its range"
exit $((failures > 0))
