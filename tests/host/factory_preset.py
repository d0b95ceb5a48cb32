#!/usr/bin/env python3
"""Prints a factory preset's settings as "Id value" lines in plain units, read from the preset's
source file in presets/ (not from anything the build made of it), so a host test can compare
what a host applied with what the preset says.

Usage: factory_preset.py PRESETS_DIR NAME [--with-mix]
Mix is left out unless asked for: loading a preset keeps the user's mix."""
import pathlib
import sys


def settings(presets_dir, name):
    files = [f for f in pathlib.Path(presets_dir).glob("*.txt") if f.stem[2:] == name]
    if len(files) != 1:
        sys.exit(f"factory_preset.py: no single preset file named {name!r} in {presets_dir}")
    values = {}
    for line in files[0].read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        key, value = (part.strip() for part in line.split("=", 1))
        values[key] = {"on": 1.0, "off": 0.0}.get(value, None)
        if values[key] is None:
            values[key] = float(value)
    return values


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    values = settings(sys.argv[1], sys.argv[2])
    if "--with-mix" not in sys.argv[3:]:
        values.pop("Mix", None)
    for key, value in values.items():
        print(f"{key} {value:g}")
