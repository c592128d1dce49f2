#!/usr/bin/env python3
"""Broadcast WAV recorder splits made by real tools, and a reader for what they carry.

    make_bwf.py OUTDIR      writes the fixtures below into OUTDIR and prints, as JSON, what each
                            one holds (frames, TimeReference, cue points with their labels)
    make_bwf.py --read WAV  prints, as JSON, what libsndfile and ffprobe read from WAV: frames,
                            bext TimeReference (libsndfile), time_reference (ffprobe), cue points

Each fixture is a pair of parts, as a recorder splits one take: the second part's TimeReference is
the first's plus the first's frame count (msset has a third part that goes on from the second).

  sf-part1.wav, sf-part2.wav
      libsndfile through its API (SFC_SET_BROADCAST_INFO, SFC_SET_CUE): 48 kHz, 24-bit stereo,
      a bext chunk (with a coding history) and a cue chunk, both before the data chunk.
      libsndfile 1.2.0 writes no LIST/adtl: the names given to SFC_SET_CUE are not stored, so
      these parts carry points without labels (the manifest says "label": null). The second
      part has an odd frame count, whole 6-byte blocks.
  msset-part1.wav, msset-part2.wav, msset-part3.wav
      libsndfile (plain 16-bit stereo, no metadata), then `sndfile-metadata-set --bext-time-ref`
      (libsndfile writes a version 2 bext, its loudness values 0).
  ff-part1.wav, ff-part2.wav
      ffmpeg `-write_bext 1 -metadata time_reference=...` on a generated sine, 16-bit stereo.
  rec-part1.wav, rec-part2.wav
      written here byte by byte as a field recorder lays its files out: bext (with a coding
      history) and an odd-sized iXML chunk before fmt and data, then after the samples a cue
      chunk and a LIST/adtl list holding labl, note and ltxt sub-chunks. 48 kHz, 24-bit stereo.
      Read back, libsndfile 1.2.0 gives the labl texts as cue names but loses a label that
      follows a note in the list, and drops spaces from names ("Last frame" reads "Lastframe"):
      compare labels with a reader of your own, positions with libsndfile.

Needs libsndfile1 (loaded with ctypes, no Python module), sndfile-programs and ffmpeg.
"""

import ctypes
import ctypes.util
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

SF_FORMAT_WAV = 0x010000
SF_FORMAT_PCM_16 = 0x0002
SF_FORMAT_PCM_24 = 0x0003
SFM_READ = 0x10
SFM_WRITE = 0x20
SFC_GET_CUE_COUNT = 0x10CD
SFC_GET_CUE = 0x10CE
SFC_SET_CUE = 0x10CF
SFC_GET_BROADCAST_INFO = 0x10F0
SFC_SET_BROADCAST_INFO = 0x10F1

RATE = 48000
HOUR = 3600 * RATE  # TimeReference of 01:00:00:00


class SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int),
                ("channels", ctypes.c_int), ("format", ctypes.c_int),
                ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


class SfCuePoint(ctypes.Structure):
    _fields_ = [("indx", ctypes.c_int32), ("position", ctypes.c_uint32),
                ("fcc_chunk", ctypes.c_int32), ("chunk_start", ctypes.c_int32),
                ("block_start", ctypes.c_int32), ("sample_offset", ctypes.c_uint32),
                ("name", ctypes.c_char * 256)]


def sf_cues(count):
    class SfCues(ctypes.Structure):
        _fields_ = [("cue_count", ctypes.c_uint32), ("cue_points", SfCuePoint * max(count, 1))]
    return SfCues()


class SfBroadcastInfo(ctypes.Structure):
    _fields_ = [("description", ctypes.c_char * 256), ("originator", ctypes.c_char * 32),
                ("originator_reference", ctypes.c_char * 32),
                ("origination_date", ctypes.c_char * 10), ("origination_time", ctypes.c_char * 8),
                ("time_reference_low", ctypes.c_uint32), ("time_reference_high", ctypes.c_uint32),
                ("version", ctypes.c_short), ("umid", ctypes.c_char * 64),
                ("loudness", ctypes.c_int16 * 5), ("reserved", ctypes.c_char * 180),
                ("coding_history_size", ctypes.c_uint32), ("coding_history", ctypes.c_char * 256)]


def libsndfile():
    lib = ctypes.CDLL(ctypes.util.find_library("sndfile") or "libsndfile.so.1")
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    lib.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    lib.sf_writef_int.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.c_int64]
    lib.sf_writef_int.restype = ctypes.c_int64
    lib.sf_close.argtypes = [ctypes.c_void_p]
    lib.sf_strerror.argtypes = [ctypes.c_void_p]
    lib.sf_strerror.restype = ctypes.c_char_p
    return lib


SF = libsndfile()


def sine(frames, channels, start, scale):
    """Interleaved 32-bit samples of a 440 Hz tone that goes on across parts (start = first frame)."""
    values = []
    for i in range(start, start + frames):
        v = int(scale * math.sin(2 * math.pi * 440 * i / RATE))
        values.extend([v] * channels)
    return (ctypes.c_int * len(values))(*values)


def sf_write(path, frames, start, subtype, bext_time=None, cues=()):
    """Writes a stereo WAV through libsndfile; cues are (id, frame, name)."""
    info = SfInfo(0, RATE, 2, SF_FORMAT_WAV | subtype, 0, 0)
    handle = SF.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        raise RuntimeError(f"libsndfile cannot create {path}: {SF.sf_strerror(None).decode()}")
    try:
        if bext_time is not None:
            bext = SfBroadcastInfo()
            bext.description = b"Scene 12 take 3"
            bext.originator = b"make_bwf.py"
            bext.origination_date = b"2024-05-01"
            bext.origination_time = b"10:00:00"
            bext.time_reference_low = bext_time & 0xFFFFFFFF
            bext.time_reference_high = bext_time >> 32
            bext.version = 1
            history = b"A=PCM,F=48000,W=24,M=stereo,T=libsndfile\r\n"
            bext.coding_history = history
            bext.coding_history_size = len(history)
            if SF.sf_command(handle, SFC_SET_BROADCAST_INFO, ctypes.byref(bext),
                             ctypes.sizeof(bext)) != 1:
                raise RuntimeError("libsndfile refused the broadcast info")
        if cues:
            table = sf_cues(len(cues))
            table.cue_count = len(cues)
            for slot, (cue_id, frame, name) in zip(table.cue_points, cues):
                slot.indx = cue_id
                slot.position = frame
                slot.fcc_chunk = struct.unpack("<i", b"data")[0]
                slot.sample_offset = frame
                slot.name = name.encode()
            if SF.sf_command(handle, SFC_SET_CUE, ctypes.byref(table), ctypes.sizeof(table)) != 1:
                raise RuntimeError("libsndfile refused the cue points")
        scale = (1 << 31) // 4  # libsndfile scales int samples to the file's width
        if SF.sf_writef_int(handle, sine(frames, 2, start, scale), frames) != frames:
            raise RuntimeError(f"libsndfile wrote less than {frames} frames to {path}")
    finally:
        SF.sf_close(handle)


def chunk(chunk_id, body):
    return chunk_id + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def recorder_part(path, frames, start, time_reference, scene, cues):
    """A recorder's file: bext, iXML, fmt, data, then cue and LIST/adtl. cues are
    (id, frame, label, note or None, region length or None)."""
    bext = bytearray(602)
    bext[0:len(scene)] = scene.encode()
    bext[256:256 + 10] = b"Recorder X"
    bext[320:330] = b"2024-05-01"
    bext[330:338] = b"10:00:00"
    struct.pack_into("<IIH", bext, 338, time_reference & 0xFFFFFFFF, time_reference >> 32, 2)
    bext += b"A=PCM,F=48000,W=24,M=stereo,T=Recorder X\r\n"
    ixml = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
            f"<PROJECT>Brellix</PROJECT><SCENE>{scene}</SCENE><TAKE>3</TAKE>"
            "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
            "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME></TRACK>"
            "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav</NAME></TRACK></TRACK_LIST>"
            f"<SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>{time_reference >> 32}"
            "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"
            f"{time_reference & 0xFFFFFFFF}</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>"
            "</BWFXML>\n").encode()
    if len(ixml) % 2 == 0:
        ixml += b" "  # recorders write odd sizes too; keep this one odd
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 6, 6, 24)
    samples = bytearray()
    for value in sine(frames, 2, start, 1 << 21):
        samples += struct.pack("<i", value)[0:3]
    cue = struct.pack("<I", len(cues))
    adtl = b"adtl"
    for cue_id, frame, label, note, region in cues:
        cue += struct.pack("<II4sIII", cue_id, frame, b"data", 0, 0, frame)
        adtl += chunk(b"labl", struct.pack("<I", cue_id) + label.encode() + b"\0")
        if note is not None:
            adtl += chunk(b"note", struct.pack("<I", cue_id) + note.encode() + b"\0")
        if region is not None:
            adtl += chunk(b"ltxt", struct.pack("<II4sHHHH", cue_id, region, b"rgn ", 0, 0, 0, 0)
                          + label.encode() + b"\0")
    body = (b"WAVE" + chunk(b"bext", bytes(bext)) + chunk(b"iXML", ixml) + chunk(b"fmt ", fmt)
            + chunk(b"data", bytes(samples)) + chunk(b"cue ", cue) + chunk(b"LIST", adtl))
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def make(outdir):
    os.makedirs(outdir, exist_ok=True)
    held = {}

    def note(name, frames, time_reference, cues, labelled=True):
        held[name] = {"frames": frames, "time_reference": time_reference,
                      "cues": [{"id": c[0], "position": c[1], "label": c[2] if labelled else None}
                               for c in cues]}

    # libsndfile through its API.
    parts = [(48000, [(1, 0, "Start"), (2, 12000, "Clap")]),
             (24001, [(1, 6000, "Mark 3"), (7, 20000, "Mark 4")])]
    start = 0
    for index, (frames, cues) in enumerate(parts, 1):
        name = f"sf-part{index}.wav"
        sf_write(os.path.join(outdir, name), frames, start, SF_FORMAT_PCM_24, HOUR + start, cues)
        note(name, frames, HOUR + start, cues, labelled=False)
        start += frames

    # sndfile-metadata-set on plain libsndfile files.
    start = 0
    with tempfile.TemporaryDirectory() as scratch:
        for index, frames in enumerate([30000, 17000, 12000], 1):
            name = f"msset-part{index}.wav"
            plain = os.path.join(scratch, name)
            sf_write(plain, frames, start, SF_FORMAT_PCM_16)
            subprocess.run(["sndfile-metadata-set", "--bext-time-ref", str(2 * HOUR + start),
                            "--bext-description", "split", plain, os.path.join(outdir, name)],
                           check=True, stdout=subprocess.DEVNULL)
            note(name, frames, 2 * HOUR + start, [])
            start += frames

    # ffmpeg with -write_bext 1.
    start = 0
    for index, seconds in enumerate([1, 0.5], 1):
        name = f"ff-part{index}.wav"
        frames = int(seconds * RATE)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"sine=frequency=440:sample_rate={RATE}:duration={seconds}", "-ac", "2",
                        "-c:a", "pcm_s16le", "-write_bext", "1", "-metadata",
                        f"time_reference={3 * HOUR + start}", os.path.join(outdir, name)],
                       check=True)
        note(name, frames, 3 * HOUR + start, [])
        start += frames

    # A field recorder's layout, written here.
    parts = [(48000, [(1, 100, "Slate", "scene 12 take 3", None), (2, 47000, "Clap", None, 500)]),
             (9601, [(1, 9600, "Last frame", None, None), (3, 0, "Split", "from part 1", 10)])]
    start = 0
    for index, (frames, cues) in enumerate(parts, 1):
        name = f"rec-part{index}.wav"
        recorder_part(os.path.join(outdir, name), frames, start, 4 * HOUR + start, "12", cues)
        note(name, frames, 4 * HOUR + start, cues)
        start += frames
    return held


def read(path):
    """What libsndfile and ffprobe read from a file."""
    info = SfInfo()
    handle = SF.sf_open(path.encode(), SFM_READ, ctypes.byref(info))
    if not handle:
        raise RuntimeError(f"libsndfile cannot read {path}: {SF.sf_strerror(None).decode()}")
    result = {"frames": info.frames, "cues": []}
    try:
        bext = SfBroadcastInfo()
        if SF.sf_command(handle, SFC_GET_BROADCAST_INFO, ctypes.byref(bext), ctypes.sizeof(bext)):
            result["bext_time_reference"] = (bext.time_reference_high << 32
                                             | bext.time_reference_low)
        count = ctypes.c_uint32(0)
        SF.sf_command(handle, SFC_GET_CUE_COUNT, ctypes.byref(count), ctypes.sizeof(count))
        if count.value:
            table = sf_cues(count.value)
            if SF.sf_command(handle, SFC_GET_CUE, ctypes.byref(table), ctypes.sizeof(table)):
                for point in table.cue_points[:table.cue_count]:
                    result["cues"].append({"id": point.indx, "position": point.position,
                                           "sample_offset": point.sample_offset,
                                           "label": point.name.decode(errors="replace")})
    finally:
        SF.sf_close(handle)
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=time_reference",
                            "-of", "default=noprint_wrappers=1:nokey=1", path],
                           check=True, capture_output=True, text=True)
    if probe.stdout.strip():
        result["ffprobe_time_reference"] = int(probe.stdout.strip())
    return result


def main(argv):
    if len(argv) == 3 and argv[1] == "--read":
        print(json.dumps(read(argv[2]), indent=1))
    elif len(argv) == 2 and not argv[1].startswith("-"):
        print(json.dumps(make(argv[1]), indent=1))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
