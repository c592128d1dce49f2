#!/usr/bin/env python3
"""Checks a recording made with --channels against its inputs.

usage: channelcheck.py OUTPUT INPUT...

Each input is a plain PCM WAV file with a 44-byte header (bench/genwav.py). OUTPUT's chunks are
walked to its fmt and data chunks; its channel count and block alignment must be the inputs'
summed, and every frame must hold each input's frame in turn, a shorter input's frames padded with
silence. The comparison goes 65,536 frames at a time, by slicing (no per-sample loop in Python).
Prints a line saying what was checked; exits 1 with the difference otherwise.
"""

import struct
import sys

BLOCK_FRAMES = 65536


def chunks(f):
    """Yields (id, offset of the body, size) of a RIFF or RF64 file's chunks."""
    head = f.read(12)
    form = head[:4]
    if form not in (b"RIFF", b"RF64") or head[8:12] != b"WAVE":
        sys.exit("not a WAVE file")
    ds64_data = None
    offset = 12
    while True:
        f.seek(offset)
        header = f.read(8)
        if len(header) < 8:
            return
        cid, size = header[:4], struct.unpack("<I", header[4:])[0]
        if cid == b"ds64":
            ds64_data = struct.unpack("<Q", f.read(16)[8:16])[0]
        if cid == b"data" and form == b"RF64" and size == 0xFFFFFFFF:
            size = ds64_data
        yield cid, offset + 8, size
        offset += 8 + size + (size & 1)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip().splitlines()[2])
    out_name, inputs = sys.argv[1], sys.argv[2:]
    sources = []
    for name in inputs:
        f = open(name, "rb")
        head = f.read(44)
        channels, _, _, align, bits = struct.unpack("<HIIHH", head[22:36])
        size = struct.unpack("<I", head[40:44])[0]
        sources.append((f, align, size // align, 0x80 if bits == 8 else 0))
    out = open(out_name, "rb")
    fmt = data = None
    for cid, at, size in chunks(out):
        if cid == b"fmt ":
            out.seek(at)
            fmt = struct.unpack("<HHIIHH", out.read(16))
        elif cid == b"data":
            data = (at, size)
    if fmt is None or data is None:
        sys.exit("no fmt or data chunk")
    width = sum(s[1] for s in sources)
    frames = max(s[2] for s in sources)
    if fmt[4] != width or data[1] != width * frames:
        print(f"block alignment {fmt[4]} and data size {data[1]}; want {width} and {width * frames}")
        sys.exit(1)
    out.seek(data[0])
    for first in range(0, frames, BLOCK_FRAMES):
        count = min(BLOCK_FRAMES, frames - first)
        got = out.read(count * width)
        want = bytearray(count * width)
        column = 0
        for f, align, own, silence in sources:
            taken = max(0, min(count, own - first))
            f.seek(44 + first * align)
            part = f.read(taken * align) + bytes([silence]) * ((count - taken) * align)
            for b in range(align):
                want[column + b::width] = part[b::align]
            column += align
        if got != want:
            at = next(i for i in range(len(want)) if got[i:i + 1] != want[i:i + 1])
            print(f"differs at frame {first + at // width}, byte {at % width} of the frame")
            sys.exit(1)
    print(f"{len(sources)} inputs, {frames} frames of {width} bytes, every sample in its channel")


if __name__ == "__main__":
    main()
