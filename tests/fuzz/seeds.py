#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

Each seed is framed as harness.h describes: control byte, heap word, one
slot (kind, length word, bytes) per file, then the tail.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

FILE, READ_ONLY, DIRECTORY, DEV_FULL = 1, 2, 3, 4
LOWER, TWIN = 8, 16


def frame(slots, tail=b"", heap=None):
    out = bytes([1 if heap is not None else 0]) + struct.pack("<H", heap or 0)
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
    },
    "postscan": {
        "mail": frame([(FILE, users), (FILE, info(1, 4, 4)), (FILE, areas), (FILE, headers)],
                      b"john\0smith"),
        "unknown": frame([(0, b""), (FILE, info(0, 9, 15)), (0, b""), (FILE, headers)], b"Someone"),
        "noinfo": frame([(FILE, users), (0, b""), (FILE, areas), (FILE, headers)], b"Johnny"),
        "heap": frame([(FILE, users), (FILE, info(1, 4, 4)), (FILE, areas), (FILE, headers)],
                      b"John Smith", heap=250),
        # One past the 99 numbers a board keeps.
        "fullboard": frame([(0, b""), (FILE, info(1, 100, 100)), (0, b""),
                            (FILE, header(3) * 100)], b"John Smith"),
    },
    "roster": {
        "all": frame([(FILE, users)]),
        "search": frame([(FILE, users)], b"smi"),
        "passwords": frame([(FILE | LOWER, users)], b"*\0-p"),
        "usage": frame([(FILE, users)], b"?"),
        "ambiguous": frame([(FILE | LOWER | TWIN, users)], b"john"),
    },
    "menuconv": {
        "two": frame([(FILE, menu(b"Main menu", b"Select")), (0, b"")], b"\0\1"),
        "records": frame([(FILE, menu(b"50% off", b"x" * 90) + menu(b"Files", b"")),
                          (FILE, b"old")], b"\0\1\2"),
        "bad": frame([(FILE, bytes(930)), (0, b"")], b"\0\1"),
        "full": frame([(FILE, menu(b"A", b"B")), (0, b"")], b"\0\3"),
        "samename": frame([(FILE, menu(b"Main", b"") * 2), (0, b"")], b"\0\0"),
        "calloc": frame([(FILE, menu(b"Main", b"")), (FILE, b"old")], b"\0\1", heap=1),
    },
    "cfgsync": {
        "create": frame([(FILE, areas), (0, b"")]),
        "update": frame([(FILE, areas), (FILE, bytes(range(256)) * 40)]),
        "short": frame([(FILE | LOWER, areas[:300]), (FILE, b"head")]),
        "heap": frame([(FILE, areas), (0, b"")], heap=300),
        "areasheap": frame([(FILE, areas), (FILE, b"keep")], heap=20),
        "ambiguous": frame([(FILE, areas), (FILE | LOWER | TWIN, b"two")]),
    },
}

for target, seeds in SEEDS.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
