#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

Each seed is framed as harness.h describes: control byte, heap word, I/O
fault word, one slot (kind, length word, bytes) per file, then the tail.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

FILE, READ_ONLY, DIRECTORY, DEV_FULL, FIFO, DEV_ZERO = 1, 2, 3, 4, 5, 6
LOWER, TWIN = 8, 16


def second_name(slots_on, hard=False):
    """A second name of the file `slots_on` slots further on (1: the next)."""
    return 7 | (32 if hard else 0) | (slots_on - 1) << 6


def frame(slots, tail=b"", heap=None, io=None, nospace=False):
    """`io`: the data-file operation that fails, from 1."""
    control = (1 if heap is not None else 0) | (2 if io is not None else 0) | (4 if nospace else 0)
    out = bytes([control]) + struct.pack("<HH", heap or 0, (io or 1) - 1)
    for kind, data in slots:
        out += bytes([kind]) + struct.pack("<H", len(data)) + data
    return out + tail


def record(size, fields):
    r = bytearray(size)
    for at, value in fields.items():
        r[at:at + len(value)] = value
    return bytes(r)


def string(text):
    return bytes([len(text)]) + text


def header(board, to=b"John Smith", attr=0):
    return record(187, {24: bytes([attr]), 26: bytes([board]), 42: string(to) + b"\0"})


def info(low, high, total):
    return struct.pack("<HHH", low, high, total) + bytes(400)


def user(name, location=b"", data=b"", voice=b"", alt1=b"", password=b""):
    return record(1016, {0: string(name) + b"\0", 36: string(location) + b"\0",
                         62: string(alt1) + b"\0", 383: struct.pack("<H", 4711),
                         387: string(data) + b"\0", 403: string(voice) + b"\0",
                         916: string(password) + b"\0"})


def area(name, kind=0, flags=0):
    return record(224, {4: string(name), 45: bytes([kind]), 47: bytes([flags]),
                        52: bytes(range(22))})


def menu(text1, text2):
    return record(464, {0: b"\x11\x22\x33", 9: b"\x44\x55\x66\x77", 131: text1 + b"\0",
                        268: b"\x88", 276: text2 + b"\0", 412: b"\x1f\x4e"})


headers = header(5) + header(5, b"Someone") + header(7, attr=0x10) + header(201)
users = user(b"John Smith", b"Smithfield", b"555-1234", b"555-9876", b"Johnny", b"secret") + \
    user(b"Mary Major", b"Springfield", b"555-0000")
areas = area(b"General Chat", 2, 0x0A) + area(b"Files", 1, 0x02)

SEEDS = {
    "basefix": {
        "worked": frame([(FILE, headers), (FILE, b"old index"), (FILE, b"old info")]),
        "empty": frame([(FILE, b""), (0, b""), (0, b"")]),
        "lower": frame([(FILE | LOWER, headers), (FILE | LOWER, b""), (FILE | TWIN, b"")]),
        "full": frame([(FILE, header(1)), (DEV_FULL, b""), (FILE, b"")]),
        "fifo": frame([(FIFO, b""), (FILE, b"old index"), (FILE, b"old info")]),
        "zero": frame([(DEV_ZERO, b""), (FILE, b""), (FILE, b"")]),
        "idxlink": frame([(FILE, headers), (second_name(2), b""), (FILE, b"old info")]),
        "infohard": frame([(FILE, headers), (FILE, b"old index"), (second_name(1, hard=True), b"")]),
        # A link to an index not yet made: it is made through the link.
        "infotoidx": frame([(FILE, headers), (0, b""), (second_name(2), b"")]),
        "infotoidxfault": frame([(FILE, headers), (0, b""), (second_name(2), b"")], io=5),
        "ioread": frame([(FILE, headers), (FILE, b"old index"), (FILE, b"old info")], io=5),
        "iowrite": frame([(FILE, headers), (FILE, b"old index"), (FILE, b"old info")], io=6,
                         nospace=True),
    },
    "postscan": {
        "mail": frame([(FILE, users), (FILE, info(1, 4, 4)), (FILE, areas), (FILE, headers)],
                      b"john\0smith"),
        "unknown": frame([(0, b""), (FILE, info(0, 9, 15)), (0, b""), (FILE, headers)], b"Someone"),
        "noinfo": frame([(FILE, users), (0, b""), (FILE, areas), (FILE, headers)], b"Johnny"),
        "heap": frame([(FILE, users), (FILE, info(1, 4, 4)), (FILE, areas), (FILE, headers)],
                      b"John Smith", heap=1),
        # One past the 99 numbers a board keeps.
        "fullboard": frame([(0, b""), (FILE, info(1, 100, 100)), (0, b""),
                            (FILE, header(3) * 100)], b"John Smith"),
        "fifo": frame([(FIFO, b""), (FILE, info(1, 4, 4)), (DEV_ZERO, b""), (FILE, headers)],
                      b"John Smith"),
        "nohdr": frame([(FILE, users), (FILE, info(1, 4, 4)), (FILE, areas), (FIFO, b"")],
                       b"John Smith"),
        # Only read, so a second name is no danger: the headers are read as users.
        "usershdr": frame([(second_name(3, hard=True), b""), (FILE, info(1, 4, 4)), (FILE, areas),
                           (FILE, headers)], b"John Smith"),
        "ioinfo": frame([(FILE, users), (FILE, info(1, 4, 4)), (FILE, areas), (FILE, headers)],
                        b"John Smith", io=5),
        "ioheader": frame([(FILE, users), (FILE, info(1, 4, 4)), (FILE, areas), (FILE, headers)],
                          b"John Smith", io=14),
    },
    "roster": {
        "all": frame([(FILE, users)]),
        "search": frame([(FILE, users)], b"smi"),
        "passwords": frame([(FILE | LOWER, users)], b"*\0-p"),
        "usage": frame([(FILE, users)], b"?"),
        "ambiguous": frame([(FILE | LOWER | TWIN, users)], b"john"),
        "fifo": frame([(FIFO, b"")]),
        "zero": frame([(DEV_ZERO, b"")], b"smi"),
        "iostat": frame([(FILE, users)], b"smi", io=1),
        "ioread": frame([(FILE, users)], io=3),
    },
    "menuconv": {
        "two": frame([(FILE, menu(b"Main menu", b"Select")), (0, b"")], b"\0\1"),
        "records": frame([(FILE, menu(b"50% off", b"x" * 90) + menu(b"Files", b"")),
                          (FILE, b"old")], b"\0\1\2"),
        "bad": frame([(FILE, bytes(930)), (0, b"")], b"\0\1"),
        "full": frame([(FILE, menu(b"A", b"B")), (0, b"")], b"\0\3"),
        "samename": frame([(FILE, menu(b"Main", b"") * 2), (0, b"")], b"\0\0"),
        "calloc": frame([(FILE, menu(b"Main", b"")), (FILE, b"old")], b"\0\1", heap=1),
        "fifo": frame([(FIFO, b""), (0, b"")], b"\0\1"),
        "newfifo": frame([(FILE, menu(b"A", b"B")), (FIFO, b"")], b"\0\1"),
        "hardlink": frame([(FILE, menu(b"A", b"B")), (second_name(1, hard=True), b"")], b"\0\1"),
        "iowrite": frame([(FILE, menu(b"Main", b"x") * 3), (FILE, b"old")], b"\0\1", io=7,
                         nospace=True),
    },
    "cfgsync": {
        "create": frame([(FILE, areas), (0, b"")]),
        "update": frame([(FILE, areas), (FILE, bytes(range(256)) * 40)]),
        "short": frame([(FILE | LOWER, areas[:300]), (FILE, b"head")]),
        "heap": frame([(FILE, areas), (0, b"")], heap=1),
        "areasheap": frame([(FILE, areas), (FILE, b"keep")], heap=0),
        "ambiguous": frame([(FILE, areas), (FILE | LOWER | TWIN, b"two")]),
        "fifo": frame([(FIFO, b""), (FILE, b"keep")]),
        "configzero": frame([(FILE, areas), (DEV_ZERO, b"")]),
        "configlink": frame([(FILE, areas), (second_name(1), b"")]),
        "areashard": frame([(second_name(1, hard=True), b""), (FILE, bytes(range(256)) * 40)]),
        "ioareas": frame([(FILE, areas), (FILE, b"keep")], io=2),
        "iocreate": frame([(FILE, areas), (0, b"")], io=6, nospace=True),
    },
}

for target, seeds in SEEDS.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
