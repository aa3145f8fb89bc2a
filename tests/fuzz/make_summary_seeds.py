#!/usr/bin/env python3
"""Writes the seed corpus of the waveform cache fuzzer: a few summaries as the window keeps them,
of several shapes, and a damaged one, written from the file's layout (little-endian machine)."""

import pathlib
import random
import struct

MAGIC = b"TMXWSUM1"
MASK = (1 << 64) - 1


def checksum(body):
    h = 0x9E3779B97F4A7C15 ^ len(body)
    whole = len(body) // 8 * 8
    for (word,) in struct.iter_unpack("<Q", body[:whole]):
        h = ((h ^ word) * 0xFF51AFD7ED558CCD) & MASK
        h ^= h >> 29
    for byte in body[whole:]:
        h = ((h ^ byte) * 0xC4CEB9FE1A85EC53) & MASK
    return h


def points(frames, per_point):
    return (frames + per_point - 1) // per_point


def summary(tracks, frames, path=b"/home/user/recordings/take.ovw", seed=1):
    rng = random.Random(seed)
    ranges = b""
    for _ in range((points(frames, 256) + points(frames, 65536)) * tracks):
        low = rng.randint(-32768, 32767)
        ranges += struct.pack("<2h", low, rng.randint(low, 32767))
    body = struct.pack("<II", 0x01020304, len(path)) + path
    body += struct.pack("<qqiq", 3000 + frames * tracks * 2, 1767225600123456789, tracks, frames)
    body += ranges
    return MAGIC + struct.pack("<Q", checksum(body)) + body


def main():
    out = pathlib.Path(__file__).with_name("corpus") / "summary"
    out.mkdir(parents=True, exist_ok=True)
    damaged = bytearray(summary(2, 1000))
    damaged[60] ^= 0x10
    seeds = {
        "one-track-empty": summary(1, 0),
        "one-track-two-coarse-points": summary(1, 65536 + 255),
        "three-tracks": summary(3, 70000),
        "eight-tracks-under-one-point": summary(8, 100),
        "long-path": summary(2, 5000, path=b"/media/" + b"x" * 240 + b".ovw"),
        "damaged": bytes(damaged),
        "empty": b"",
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
