#!/usr/bin/env python3
"""Writes the golden pair of the tests: golden.sgm, a savegame laid out byte by byte from the
description of the party block, and golden.refreshed.sgm, the same savegame as a refresh must
leave it. Nothing here comes from the program's code; README.md says how each byte is chosen.
Run it only to change the pair, and commit what it writes:  python3 tests/data/make_golden.py
"""
import pathlib

LENGTH = 4000  # a file of 4000 bytes: 496 bytes before the party block
RECORD_COUNT = 6
RECORD_SIZE = 584
BLOCK_SIZE = RECORD_COUNT * RECORD_SIZE  # the last 3504 bytes
NAME = range(0, 7)
PAIR_OFFSETS = [24, 28, 40, 44, 48, 52, 56, 60]  # 32 and 36 are no pairs
CLEARED = range(358, 368)  # ten bytes
NAMES = [b"Brannoc", b"Ilsa", b"Mordwen", b"Tavi", b"Quill", b"Ysolde"]


def filler(position):
    """Every byte the refresh must leave alone: never zero, never its neighbour's value."""
    return position % 251 + 1


def write_pair(folder):
    before = bytearray(filler(i) for i in range(LENGTH))
    after = bytearray(before)
    for k in range(RECORD_COUNT):
        r = LENGTH - BLOCK_SIZE + RECORD_SIZE * k
        name = NAMES[k].ljust(len(NAME), b"\0")
        for i in NAME:
            before[r + i] = after[r + i] = name[i]
        for j, o in enumerate(PAIR_OFFSETS):
            current = (0x10 + 8 * k + j, 0x01)  # little-endian 0x01xx
            maximum = (0x80 + 8 * k + j, 0x03)  # little-endian 0x03yy, above the current value
            before[r + o : r + o + 4] = bytes(current + maximum)
            after[r + o : r + o + 4] = bytes(maximum + maximum)
        for n, i in enumerate(CLEARED):
            before[r + i] = 0xC0 + 10 * k + n
            after[r + i] = 0
    (folder / "golden.sgm").write_bytes(before)
    (folder / "golden.refreshed.sgm").write_bytes(after)


if __name__ == "__main__":
    write_pair(pathlib.Path(__file__).resolve().parent)
