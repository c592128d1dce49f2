#!/usr/bin/env python3
"""Writes the parts of one Broadcast WAV take for the timecode benchmark.

usage: genbwf.py DIR PARTS SECONDS_PER_PART GAPS GAP_SECONDS

PARTS files part000.wav, part001.wav, ... of 48 kHz 16-bit stereo, each SECONDS_PER_PART long,
with a bext chunk (602 bytes) whose TimeReference places the take at 10:00:00. With GAPS 0 every
part starts where the one before it ends; with GAPS n the parts after n evenly spaced seams start
GAP_SECONDS later than that (each such seam a gap of GAP_SECONDS). The sample bytes are a fixed
pool with the part and block numbers at the start of every 1 MiB block. Prints the file names in
playlist order (the order of time), one a line.
"""

import os
import random
import struct
import sys

RATE = 48000
ALIGN = 4
BLOCK = 1 << 20


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__.strip().splitlines()[2])
    directory = sys.argv[1]
    parts, seconds, gaps, gap_seconds = (int(a) for a in sys.argv[2:6])
    frames = seconds * RATE
    data_bytes = frames * ALIGN
    pool = random.Random(31).randbytes(BLOCK + 4096)
    seams = set((k + 1) * parts // (gaps + 1) for k in range(gaps))
    start = 10 * 3600 * RATE
    for i in range(parts):
        if i in seams:
            start += gap_seconds * RATE
        bext = bytearray(602)
        bext[0:16] = b"timecode bench  "
        bext[338:346] = struct.pack("<Q", start)
        bext[346:348] = struct.pack("<H", 1)
        fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * ALIGN, ALIGN, 16)
        body_size = 4 + 8 + len(bext) + 8 + len(fmt) + 8 + data_bytes
        name = f"part{i:03d}.wav"
        with open(os.path.join(directory, name), "wb") as out:
            out.write(b"RIFF" + struct.pack("<I", body_size) + b"WAVE")
            out.write(b"bext" + struct.pack("<I", len(bext)) + bytes(bext))
            out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
            out.write(b"data" + struct.pack("<I", data_bytes))
            written = 0
            block = 0
            while written < data_bytes:
                step = min(BLOCK, data_bytes - written)
                offset = (i * 7919 + block * 104729) % 4096
                piece = bytearray(pool[offset:offset + step])
                piece[0:8] = struct.pack("<II", i, block)[: min(8, step)]
                out.write(piece)
                written += step
                block += 1
        start += frames
        print(os.path.join(os.path.abspath(directory), name))


if __name__ == "__main__":
    main()
