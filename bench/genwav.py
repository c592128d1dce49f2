#!/usr/bin/env python3
"""Writes a set of plain PCM WAV files with deterministic contents for the benchmark.

usage: genwav.py DIR PREFIX COUNT DATA_BYTES RATE BITS CHANNELS [FOLDERS]

Each file is a 44-byte header (RIFF, fmt of 16 bytes, data) followed by DATA_BYTES sample bytes.
The bytes come from a fixed-seed pool, taken at a different offset for every block of every file,
and each 1 MiB block starts with its file and block numbers, so that a join that drops, repeats or
reorders data does not compare equal to the inputs. No memory beyond the pool is used, whatever
the file size. With FOLDERS the files are spread in order over that many sub-folders of DIR
(d0000, d0001, ...), an equal run of consecutive files in each. Prints the file names, one a line,
in order.
"""

import os
import random
import struct
import sys

POOL_SIZE = 4 << 20
BLOCK = 1 << 20


def header(data_bytes, rate, bits, channels):
    block_align = channels * ((bits + 7) // 8)
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes + (data_bytes & 1)) + b"WAVE" +
            b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block_align,
                                  block_align, bits) +
            b"data" + struct.pack("<I", data_bytes))


def main():
    if len(sys.argv) not in (8, 9):
        sys.exit(__doc__.strip().splitlines()[2])
    directory, prefix = sys.argv[1], sys.argv[2]
    count, data_bytes, rate, bits, channels = (int(a) for a in sys.argv[3:8])
    folders = int(sys.argv[8]) if len(sys.argv) == 9 else 0
    block_align = channels * ((bits + 7) // 8)
    if data_bytes % block_align:
        sys.exit(f"{data_bytes} sample bytes are not a whole number of {block_align}-byte blocks")

    pool = memoryview(random.Random(20240611).randbytes(POOL_SIZE))
    os.makedirs(directory, exist_ok=True)
    width = max(5, len(str(count)))
    head = header(data_bytes, rate, bits, channels)
    folder_width = max(4, len(str(folders - 1)))
    where = directory
    for index in range(count):
        if folders:
            folder = os.path.join(directory, f"d{index * folders // count:0{folder_width}d}")
            if folder != where:
                os.makedirs(folder, exist_ok=True)
                where = folder
        name = os.path.join(where, f"{prefix}-{index:0{width}d}.wav")
        with open(name + ".part", "wb") as out:
            out.write(head)
            left, block = data_bytes, 0
            while left > 0:
                size = min(BLOCK, left)
                tag = struct.pack("<II", index, block)[:size]
                start = (index * 7919 + block * 104729) % (POOL_SIZE - BLOCK)
                out.write(tag)
                out.write(pool[start + len(tag):start + size])
                left -= size
                block += 1
            if data_bytes & 1:
                out.write(b"\0")
        os.replace(name + ".part", name)
        print(name)


if __name__ == "__main__":
    main()
