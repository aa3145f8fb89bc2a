#!/usr/bin/env python3
"""Writes the seed corpus of the header fuzzer: a few valid recordings and a few damaged ones,
built from the file's table of offsets."""

import math
import pathlib
import struct

SIGNATURE = bytes([0xB4, 0xD9, 0x59, 0x6B, 0x8C, 0xA2, 0xCE, 0xE8, 0xD2, 0x64,
                   0x5B, 0x8F, 0xA1, 0x8B, 0x0E, 0x1C, 0x3E, 0x5A, 0x4E, 0x73])


def header(tracks=8, rate=44100, frame_size=None, modes=(2, 2), marks=(0, 0), date=45000.5,
           title=b"Take", author=b"", volumes=None, pans=None, records=None, plays=None,
           protect=0):
    frame_size = tracks if frame_size is None else frame_size
    volumes = volumes or [56] * 64
    pans = pans or [0] * 64
    records = records or [-1, -1] + [0] * 62
    plays = plays or [-1, -1] + [0] * 62
    b = bytearray(SIGNATURE)
    b += struct.pack("<9i", tracks, rate, 0, 352800, modes[0], modes[1], frame_size, *marks)
    b += struct.pack("<d", date) + bytes(8)
    b += title.ljust(256, b" ")[:256] + author.ljust(256, b" ")[:256]
    b += struct.pack("<64i", *volumes) + struct.pack("<64i", *pans)
    b += struct.pack("<64h", *records) + struct.pack("<64h", *plays)
    b += struct.pack("<h", protect)
    assert len(b) == 1354
    return bytes(b)


def main():
    out = pathlib.Path(__file__).with_name("corpus") / "header"
    out.mkdir(parents=True, exist_ok=True)
    frames = b"".join(struct.pack("<8h", *[(i * 997 + t * 131) % 65536 - 32768 for t in range(8)])
                      for i in range(4))
    seeds = {
        "valid-8-tracks-with-frames": header() + bytes(1646) + frames,
        "valid-empty-recording": header(),
        "valid-1-track": header(tracks=1, rate=11025, modes=(1, 1)),
        "valid-texts": header(tracks=3, rate=22050, title=b"  Caf\xe9 \x80 ", author=b"\x81\x9d"),
        "valid-extremes": header(volumes=[512, 0] * 32, pans=[-32, 32] * 32, marks=(-1, 2**31 - 1)),
        "frame-size-mismatch": header(frame_size=7),
        "odd-modes": header(modes=(7, -2147483648)),
        "damaged-values": header(tracks=2**31 - 1, rate=-1, frame_size=0, date=math.nan,
                                 volumes=[-2**31, 2**31 - 1] * 32, pans=[2**31 - 1, -2**31] * 32,
                                 records=[1] * 64),
        "short-header": header()[:1000],
        "empty": b"",
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
