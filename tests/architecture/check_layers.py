#!/usr/bin/env python3
"""Checks from the include lines that the source folders depend one way only.

Each folder of source/ is a layer and may include its own and lower layers only. compat/ and
accessibility/ sit beside all of them: any layer may use them, and they include nothing of ours
(accessibility/ its own folder and compat/ alone: it knows only the framework). The single include that points up is the
framework's convention of the processor creating its editor. Widgets never see the processor.

Usage: check_layers.py SOURCE_DIR   (exit status 1 and one line per fault when any is found)
"""

import pathlib
import re
import sys

# Lowest first. A folder not listed here is a fault until it is given its place.
LAYERS = ["engine", "state", "presets", "plugin", "components", "editor", "standalone"]
# Beside the layers, each with what it may include.
NEUTRAL = {"compat": {"compat"}, "accessibility": {"accessibility", "compat"}}

ALLOWED_UP = {("plugin/MorvaneProcessor.cpp", "editor/MorvaneProcessorEditor.h")}
FORBIDDEN = {("components", "plugin/MorvaneProcessor.h")}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def rank(folder):
    return -1 if folder in NEUTRAL else LAYERS.index(folder)


def faults(source_dir):
    root = pathlib.Path(source_dir)
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".mm", ".c"):
            continue
        relative = path.relative_to(root).as_posix()
        own = relative.split("/")[0]
        if own not in NEUTRAL and own not in LAYERS:
            yield f"{relative}: the folder '{own}' has no place among the layers"
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            if "/" not in included:
                continue  # a neighbour in the same folder
            target = included.split("/")[0]
            where = f"{relative}:{number}: includes {included}"
            if target not in NEUTRAL and target not in LAYERS:
                yield f"{where}, which is outside the product's layers"
            elif own in NEUTRAL and target not in NEUTRAL[own]:
                yield f"{where}, but {own}/ must depend on nothing of ours"
            elif (own, included) in FORBIDDEN:
                yield f"{where}: widgets draw what they are given and never see the processor"
            elif rank(target) > rank(own) and (relative, included) not in ALLOWED_UP:
                yield f"{where}: {own} may not use the higher layer {target}"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = list(faults(sys.argv[1]))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
