#!/usr/bin/env python3
"""Prints the version resource of a Windows executable.

usage: versioninfo.py PROGRAM.exe

Finds the VS_FIXEDFILEINFO block (by its signature 0xFEEF04BD) and the FileVersion and
ProductVersion strings of the StringFileInfo table, and prints one line:
    file A.B.C.D product A.B.C.D strings FILEVERSION PRODUCTVERSION
Exits 1 when the executable has no version resource.
"""

import struct
import sys

SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def fixed_versions(image):
    at = image.find(SIGNATURE)
    if at < 0:
        raise LookupError("no VS_FIXEDFILEINFO")
    # dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, ...LS
    fields = struct.unpack_from("<6I", image, at)

    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    return dotted(fields[2], fields[3]), dotted(fields[4], fields[5])


def string_value(image, key):
    """The value of a StringFileInfo entry: UTF-16LE key, NUL, padding, UTF-16LE value, NUL."""
    encoded = key.encode("utf-16-le") + b"\0\0"
    at = image.find(encoded)
    if at < 0:
        raise LookupError(f"no {key} string")
    at += len(encoded)
    while image[at : at + 2] == b"\0\0":
        at += 2
    end = at
    while image[end : end + 2] != b"\0\0":
        end += 2
    return image[at:end].decode("utf-16-le")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[2])
    with open(sys.argv[1], "rb") as f:
        image = f.read()
    try:
        file_version, product_version = fixed_versions(image)
        strings = [string_value(image, key) for key in ("FileVersion", "ProductVersion")]
    except LookupError as error:
        sys.exit(f"{sys.argv[1]}: {error}")
    print(f"file {file_version} product {product_version} strings {' '.join(strings)}")


if __name__ == "__main__":
    main()
