#!/usr/bin/env python3
"""Writes the state fuzzer's seed corpus: well-formed documents and the malformed shapes worth
starting from (truncations, huge counts, deep nesting, odd markers)."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../tests/fuzz/corpus")
os.makedirs(out, exist_ok=True)


def cint(n):
    neg = n < 0
    m = abs(n)
    body = b""
    while m:
        body += bytes([m & 0xFF])
        m >>= 8
    return bytes([len(body) | (0x80 if neg else 0)]) + body


def s(text):
    return text.encode() + b"\0"


def var_double(x):
    return cint(9) + b"\x04" + struct.pack("<d", x)


def var_string(text):
    payload = text.encode() + b"\0"
    return cint(len(payload) + 1) + b"\x05" + payload


def param(pid, value):
    return s("PARAM") + cint(2) + s("id") + var_string(pid) + s("value") + value + cint(0)


ids = ["On", "Wow", "Wide", "Noise", "NoiseType", "Drive", "DriveType", "Delay", "Feedback", "Freeze",
       "Sync", "Pong", "Output", "Random", "Mix", "EqOn", "LowCut", "HighCut"]
full = s("Parameters") + cint(0) + cint(len(ids)) + b"".join(param(i, var_double(1.0)) for i in ids)
small = s("Parameters") + cint(0) + cint(2) + param("Mix", var_double(55.0)) + param("Feedback", cint(5) + b"\x01" + struct.pack("<i", 80))

seeds = {
    "valid_full": full,
    "valid_small": small,
    "truncated_half": full[: len(full) // 2],
    "truncated_one": full[:-1],
    "huge_property_count": s("P") + cint(0x7FFFFFFF),
    "huge_child_count": s("P") + cint(0) + cint(0x7FFFFFFF),
    "negative_count": s("P") + cint(-5) + cint(0),
    "huge_value_size": s("P") + cint(1) + s("v") + cint(0x7FFFFFFF) + b"\x04",
    "huge_array": s("P") + cint(1) + s("a") + cint(6) + b"\x07" + cint(0x7FFFFFFF) + cint(0),
    "deep_nesting": (s("T") + cint(0) + cint(1)) * 2000 + s("T") + cint(0) + cint(0),
    "odd_markers": s("P") + cint(4) + s("u") + cint(3) + b"\x63\x01\x02" + s("b") + cint(4) + b"\x08abc"
                   + s("t") + cint(1) + b"\x02" + s("l") + cint(9) + b"\x06" + struct.pack("<q", -1) + cint(0),
    "text_value": s("Parameters") + cint(0) + cint(1) + param("Mix", var_string("64 percent")),
    "empty": b"",
    # Magnitudes beyond the int range, and fixed-width values with the wrong declared size.
    "int_min_count": s("P") + b"\x84\x00\x00\x00\x80" + cint(0),
    "int_min_value_size": s("P") + cint(1) + s("v") + b"\x84\x00\x00\x00\x80" + cint(0),
    "int_declared_empty": s("P") + cint(1) + s("v") + cint(1) + b"\x01" + b"\x00" * 4 + cint(0),
    "double_declared_short": s("P") + cint(1) + s("v") + cint(5) + b"\x04" + b"\x00" * 8 + cint(0),
    # Text that is not well-formed UTF-8: a lead byte followed by ASCII, an overlong form, a surrogate.
    "utf8_lead_then_ascii": s("Parameters") + cint(0) + cint(1) + s("PARAM") + cint(2) + b"i\xc3(\0"
                            + var_string("Mix") + s("value") + var_double(1.0) + cint(0),
    "utf8_bad_text_values": s("P") + cint(3) + s("a") + cint(4) + b"\x05\xc3(\0" + s("b") + cint(4)
                            + b"\x05\xc0\xaf\0" + s("c") + cint(5) + b"\x05\xed\xa0\x80\0" + cint(0),
    # A repeated name whose values are empty byte blocks inside arrays.
    "repeated_empty_blocks": s("P") + cint(2) + (s("a") + cint(6) + b"\x07" + cint(1) + cint(1) + b"\x08") * 2 + cint(0),
}

for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
