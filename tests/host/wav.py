"""Reads the 32-bit float WAV files hosts write (Ardour, Audacity) and the renderer's, skipping
chunks such as bext; for the host tests' Python checks."""
import struct
from array import array


def read_float_wav(path):
    """Returns (channels, rate, interleaved samples as an array of floats)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    pos, channels, rate, samples = 12, None, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if fmt == 0xFFFE:
                fmt = struct.unpack_from("<H", body, 24)[0]
            if fmt == 3 and bits == 32:
                samples = "f"
            elif fmt == 1 and bits in (16, 24, 32):
                samples = bits
            else:
                raise ValueError(f"{path}: format {fmt} with {bits} bits")
        elif tag == b"data":
            if samples == "f":
                values = array("f")
                values.frombytes(body[:len(body) // 4 * 4])
            else:
                width = samples // 8
                scale = float(1 << (samples - 1))
                values = array("f", (int.from_bytes(body[i:i + width], "little", signed=True) / scale
                                     for i in range(0, len(body) - width + 1, width)))
            samples = values
        pos += 8 + size + (size & 1)
    if channels is None or not isinstance(samples, array):
        raise ValueError(f"{path} has no fmt or data chunk")
    return channels, rate, samples


def channel(samples, channels, index):
    return samples[index::channels]
