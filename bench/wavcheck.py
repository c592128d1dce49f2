#!/usr/bin/env python3
"""Checks a joined WAV file against the inputs it was made from.

usage: wavcheck.py OUT.wav PLAYLIST

Walks the chunk headers of the output and of every input (reading headers only), then checks that
the output's format equals the first input's, that its sizes (RIFF, or RF64 with ds64) agree with
the file length, that its data size is the sum of the inputs' data sizes, and that its sample bytes
equal the inputs' sample bytes end to end. The bytes are compared in 4 MiB pieces, so memory stays
small for any file size. Prints one line of findings; exits 1 when anything differs.
"""

import os
import struct
import sys

PIECE = 4 << 20


class Bad(Exception):
    pass


def walk(path):
    """Returns (fmt fields, data offset, data size, container) for the file at path."""
    length = os.path.getsize(path)
    with open(path, "rb") as f:
        head = f.read(12)
        if len(head) < 12 or head[8:12] != b"WAVE" or head[0:4] not in (b"RIFF", b"RF64"):
            raise Bad(f"{path}: not a RIFF/RF64 WAVE file")
        container = head[0:4].decode()
        riff_size = struct.unpack("<I", head[4:8])[0]
        ds64 = None
        fmt = None
        pos = 12
        while pos + 8 <= length:
            f.seek(pos)
            chunk_id, size = struct.unpack("<4sI", f.read(8))
            if chunk_id == b"ds64":
                ds64 = struct.unpack("<QQQ", f.read(24))
            elif chunk_id == b"fmt ":
                fmt = struct.unpack("<HHIIHH", f.read(16))
            elif chunk_id == b"data":
                if fmt is None:
                    raise Bad(f"{path}: data before fmt")
                if container == "RF64" and size == 0xFFFFFFFF:
                    if ds64 is None:
                        raise Bad(f"{path}: RF64 without ds64")
                    size = ds64[1]
                return fmt, pos + 8, size, container, riff_size, ds64, length
            pos += 8 + size + (size & 1)
        raise Bad(f"{path}: no data chunk")


def check(out_path, inputs):
    fmt, out_offset, out_size, container, riff_size, ds64, length = walk(out_path)
    sources = []
    for path in inputs:
        in_fmt, offset, size, _, _, _, in_length = walk(path)
        if offset + size > in_length:
            raise Bad(f"{path}: data runs past the end of the file")
        sources.append((path, in_fmt, offset, size))
    if fmt != sources[0][1]:
        raise Bad(f"format {fmt} differs from the first input's {sources[0][1]}")
    for path, in_fmt, _, _ in sources:
        if in_fmt != fmt:
            raise Bad(f"{path}: the benchmark inputs should all share one format")
    total = sum(s[3] for s in sources)
    if out_size != total:
        raise Bad(f"data size {out_size} != {total}, the inputs' sum")
    end = out_offset + out_size + (out_size & 1)
    if length != end:
        raise Bad(f"file length {length} != {end}, the end of the data chunk")
    if container == "RIFF":
        if riff_size != length - 8:
            raise Bad(f"RIFF size {riff_size} != file length - 8 ({length - 8})")
    else:
        if riff_size != 0xFFFFFFFF or ds64 is None or ds64[0] != length - 8:
            raise Bad(f"RF64 sizes wrong: riff field {riff_size:#x}, ds64 {ds64}, length {length}")
        if ds64[2] != out_size // fmt[4]:
            raise Bad(f"ds64 sample count {ds64[2]} != {out_size // fmt[4]}")

    with open(out_path, "rb") as out:
        out.seek(out_offset)
        for path, _, offset, size in sources:
            with open(path, "rb") as src:
                src.seek(offset)
                left = size
                while left:
                    n = min(PIECE, left)
                    a, b = src.read(n), out.read(n)
                    if a != b:
                        raise Bad(f"sample bytes differ within the part from {path}")
                    left -= n
    return (f"{container}, header {out_offset} bytes, data {out_size} bytes from {len(inputs)} "
            f"files: sizes and sample bytes match")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: wavcheck.py OUT.wav PLAYLIST")
    with open(sys.argv[2]) as playlist:
        inputs = [line.rstrip("\n") for line in playlist if line.strip()]
    base = os.path.dirname(os.path.abspath(sys.argv[2]))
    inputs = [p if os.path.isabs(p) else os.path.join(base, p) for p in inputs]
    try:
        print(check(sys.argv[1], inputs))
    except Bad as error:
        print(error)
        sys.exit(1)


if __name__ == "__main__":
    main()
