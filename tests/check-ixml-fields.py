#!/usr/bin/env python3
"""Compares the iXML fields that Brellix's reader finds with those that Python's XML parser finds,
in the first iXML chunk of every WAV file under a folder of real recordings.

Usage: check-ixml-fields.py IXML_FIELDS_TOOL REAL_WAV_FOLDER

The tool prints "FILE<TAB>FIELD<TAB>VALUE" lines (tests/tools/IxmlFieldsTool.cpp). Here each chunk
is found by walking the RIFF chunks, its document cut where its NUL padding begins, parsed with
xml.etree.ElementTree, and each field taken as the iXML guidelines place it: the first element of
that name under BWFXML (or under its FILE_SET, SPEED, HISTORY, TRACK_LIST), its text trimmed of
spaces, tabs, CRs and LFs, none where it is empty, holds an element or is longer than 256 bytes.
Exits 77 (skipped) where the folder is absent.
"""
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

PLACES = [
    "TAPE", "SCENE", "TAKE", "NOTE", "CIRCLED", "FILE_UID",
    "FILE_SET/FAMILY_UID", "FILE_SET/FILE_SET_INDEX", "FILE_SET/TOTAL_FILES",
    "SPEED/TIMECODE_RATE", "SPEED/TIMECODE_FLAG", "SPEED/TIMESTAMP_SAMPLE_RATE",
    "HISTORY/PARENT_UID", "HISTORY/PARENT_FILENAME", "TRACK_LIST/TRACK_COUNT",
]
TRACK_FIELDS = ["CHANNEL_INDEX", "INTERLEAVE_INDEX", "NAME", "FUNCTION"]
LIMIT = 1024 * 1024


def first_ixml(data):
    """The body of the first iXML chunk, or None."""
    if len(data) < 12 or data[:4] not in (b"RIFF", b"RF64", b"BW64") or data[8:12] != b"WAVE":
        return None
    data_size = None
    at = 12
    while at + 8 <= len(data):
        cid = data[at:at + 4]
        (size,) = struct.unpack_from("<I", data, at + 4)
        if cid == b"ds64" and size >= 24:
            (data_size,) = struct.unpack_from("<Q", data, at + 16)
        if cid == b"data" and size == 0xFFFFFFFF and data_size is not None:
            size = data_size
        if cid == b"iXML":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return None


def text_of(element):
    if element is None or len(element) > 0:
        return ""
    value = (element.text or "").strip(" \t\r\n")
    return value if len(value.encode("utf-8")) <= 256 else ""


def expected_fields(body):
    """The fields as the XML parser finds them, or None where it cannot parse the document."""
    document = body[:LIMIT].rstrip(b"\0 \t\r\n")
    try:
        root = ET.fromstring(document)
    except ET.ParseError:
        return None
    fields = {}
    if root.tag != "BWFXML":
        return fields
    for place in PLACES:
        value = text_of(root.find(place))
        if value:
            fields[place] = value
    track_list = root.find("TRACK_LIST")
    if track_list is not None:
        for number, track in enumerate(track_list.findall("TRACK"), 1):
            fields["track.%d" % number] = ""
            for name in TRACK_FIELDS:
                value = text_of(track.find(name))
                if value:
                    fields["track.%d.%s" % (number, name)] = value
    return fields


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    if not os.path.isdir(folder):
        print("skipped: %s is absent (the real recordings are not here)" % folder)
        return 77
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(folder)
                   for name in names if name.lower().endswith(".wav"))
    output = subprocess.run([tool] + files, check=True, capture_output=True).stdout
    read = {}
    for line in output.decode("utf-8", "surrogateescape").splitlines():
        file, field, value = line.split("\t", 2)
        read.setdefault(file, {})[field] = value
    compared = 0
    failures = []
    for file in files:
        with open(file, "rb") as f:
            body = first_ixml(f.read())
        found = read.get(file, {})
        if body is None or "none" in found:
            continue
        expected = expected_fields(body)
        if expected is None:
            print("not compared (the XML parser refuses its document): %s" % file)
            continue
        found.pop("problem", None)
        compared += 1
        if found != expected:
            failures.append((file, expected, found))
    for file, expected, found in failures:
        print("FAIL %s" % file)
        for key in sorted(set(expected) | set(found)):
            if expected.get(key) != found.get(key):
                print("  %s: parser %r, reader %r" % (key, expected.get(key), found.get(key)))
    print("%d iXML documents compared, %d differ" % (compared, len(failures)))
    return 1 if failures or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
