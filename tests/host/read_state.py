#!/usr/bin/env python3
"""Prints what the standalone app saved in its settings file: the plug-in's parameters and parts.

The app keeps the plug-in's state in ~/.config/Morvane.settings as the framework writes it: the
state document (a value tree in the framework's binary form) in the framework's own base-64 text.
Output, one per line: "Delay=688.3" for each parameter, "PART.property=value" for the other parts
(COMPARISON.active=B), and "audioSetup.deviceType=JACK" for the saved audio device.

Usage: read_state.py SETTINGS_FILE
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def from_juce_base64(text):
    """The framework's MemoryBlock text: the size, a dot, then six bits per character, low bits first."""
    size, _, chars = text.partition(".")
    size = int(size)
    bits = 0
    count = 0
    for i, c in enumerate(chars):
        bits |= ALPHABET.index(c) << (6 * i)
        count += 6
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little") if size else b""


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        chunk = self.data[self.at:self.at + n]
        if len(chunk) != n:
            raise ValueError("truncated")
        self.at += n
        return chunk

    def compressed_int(self):
        head = self.take(1)[0]
        value = int.from_bytes(self.take(head & 0x7F), "little")
        return -value if head & 0x80 else value

    def string(self):
        end = self.data.index(b"\0", self.at)
        text = self.data[self.at:end].decode("utf-8")
        self.at = end + 1
        return text

    def var(self):
        size = self.compressed_int()
        if size == 0:
            return None
        body = self.take(size)
        marker, rest = body[0], body[1:]
        if marker == 1:
            return struct.unpack("<i", rest)[0]
        if marker in (2, 3):
            return marker == 2
        if marker == 4:
            return struct.unpack("<d", rest)[0]
        if marker == 5:
            return rest.rstrip(b"\0").decode("utf-8")
        if marker == 6:
            return struct.unpack("<q", rest)[0]
        return rest

    def tree(self):
        kind = self.string()
        properties = {}
        for _ in range(self.compressed_int()):
            name = self.string()
            properties[name] = self.var()
        children = [self.tree() for _ in range(self.compressed_int())]
        return kind, properties, children


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2

    settings = ElementTree.parse(sys.argv[1]).getroot()
    for value in settings.iter("VALUE"):
        name = value.get("name")
        if name == "filterState" and value.get("val"):
            kind, _, children = Reader(from_juce_base64(value.get("val"))).tree()
            for child_kind, properties, _ in children:
                if child_kind == "PARAM":
                    print(f"{properties.get('id')}={properties.get('value')}")
                else:
                    for key, item in properties.items():
                        print(f"{child_kind}.{key}={item}")
        elif name == "audioSetup":
            for setup in value.iter("DEVICESETUP"):
                for key, item in setup.attrib.items():
                    print(f"audioSetup.{key}={item}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
