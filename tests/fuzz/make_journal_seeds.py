#!/usr/bin/env python3
"""Writes the seed corpus of the journal fuzzer from journals tamrix-cli itself keeps: a take, a
take undone, two takes with one undone, a take cut off, an undo cut off, and a journal as earlier
versions kept it (no identity). Each seed packs a recording and its journal's files the way
journal_fuzz.cpp unpacks them.

    tests/fuzz/make_journal_seeds.py PATH-TO-tamrix-cli
"""

import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib

NAMES = ["", "identity", "000001.undo", "000001.redo", "000002.undo", "000002.redo",
         "000001.toredo", "000001.toundo", "000002.toredo", "000002.toundo", "000001.file",
         "000002.file", "999999.undo", "000003.undo", "000003.file", "."]
MEND_ALL = 7  # a sound identity, stamped into the images, every checksum sealed
MEND_SEAL = 4


def cli(tool, env, *args):
    subprocess.run([tool, *args], env=env, check=True, stdout=subprocess.DEVNULL)


def pack(mend, recording, files):
    out = bytearray([mend])
    for name, data in [("", recording)] + files:
        out += bytes([NAMES.index(name)]) + struct.pack("<H", len(data)) + data
    return bytes(out)


def journal_files(folder):
    return [(p.name, p.read_bytes()) for p in sorted(pathlib.Path(folder).iterdir())
            if p.name in NAMES]


def unmarked(image):
    """The image as earlier versions wrote it: magic TMXUNDO1, no identity in the preamble."""
    body = bytearray(image[:34]) + image[50:]
    body[7] = ord("1")
    struct.pack_into("<I", body, 34, zlib.crc32(bytes(body[:34])))
    return bytes(body)


def main():
    tool = os.path.abspath(sys.argv[1])
    corpus = pathlib.Path(__file__).resolve().parent / "corpus" / "journal"
    corpus.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, XDG_CONFIG_HOME=work, TAMRIX_AUDIO="virtual",
                   TAMRIX_VIRTUAL_INPUT="tone:440,1000", TAMRIX_VIRTUAL_SPEED="8")
        song = os.path.join(work, "s.ovw")
        cli(tool, env, "create", song, "--tracks", "2", "--rate", "11025")
        cli(tool, env, "record", song, "--seconds", "0.2")
        take = pathlib.Path(song).read_bytes()
        files = journal_files(song + ".undo")
        seeds = {"one-take": pack(MEND_ALL, take, files)}
        image = dict(files)["000001.undo"]
        seeds["cut-off-take"] = pack(MEND_ALL, take, [("000001.undo", image[:-25])])
        seeds["earlier-version"] = pack(MEND_SEAL, take, [("000001.undo", unmarked(image))])

        # The image an undo of the take writes before it moves a byte, beside the take's own.
        cli(tool, env, "undo", song)
        redo = pathlib.Path(song + ".undo/000001.redo").read_bytes()
        cli(tool, env, "redo", song)
        seeds["undo-cut-off"] = pack(MEND_ALL, take, journal_files(song + ".undo")
                                     + [("000001.toredo", redo)])

        cli(tool, env, "undo", song)
        seeds["take-undone"] = pack(MEND_ALL, pathlib.Path(song).read_bytes(),
                                    journal_files(song + ".undo"))
        cli(tool, env, "redo", song)
        cli(tool, env, "record", song, "--start", "0.1", "--seconds", "0.2")
        cli(tool, env, "undo", song)
        seeds["two-takes-one-undone"] = pack(MEND_ALL, pathlib.Path(song).read_bytes(),
                                             journal_files(song + ".undo"))
    for name, data in seeds.items():
        (corpus / name).write_bytes(data)


if __name__ == "__main__":
    main()
