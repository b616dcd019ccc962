#!/usr/bin/python3
"""Independent reader and writer of .DBF/.FPT files for the engine's tests.

dump PATH   prints the fields, then one JSON line per record in file order:
            [deleted, value, ...] with dates as yyyy-mm-dd, text right-trimmed
            (decoded from Windows-1252), numbers as floats, memo text as is.
make PATH   writes a FoxPro table with memo file holding the rows below, then
            deletes the second row.
objects PATH FIELD
            prints FIELD's type letter, then one line per live record with the
            field's bytes in hex ("-" when it holds none).
general PATH
            writes a FoxPro table "DOC_DESC C(20); DOCUMENT G" holding the
            rows of OBJECTS.
"""
import datetime
import json
import sys

import dbf

ROWS = [
    ("Zoë Müller", 12.5, datetime.date(1980, 2, 29), True, "memo " * 300),
    ("Deleted Row", 1, datetime.date(2001, 1, 1), False, "gone"),
    ("Bob", -3.25, None, False, ""),
    ("Ærøskøbing €", 99999999.99, datetime.date(1900, 1, 1), None, "short\r\nlines"),
]


def plain(v):
    if isinstance(v, datetime.date):
        return v.isoformat()
    if v is None or isinstance(v, bool):
        return v
    if isinstance(v, (int, float)):
        return float(v)
    if isinstance(v, bytes):
        return v.decode("cp1252")
    if isinstance(v, str):
        return v.rstrip(" ")
    text = str(v)  # dbf's own null-like values
    return None if text in ("?", "None", "Unknown") else text


def dump(path):
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    fields = []
    for name in t.field_names:
        kind, length, decimals = t.field_info(name)[:3]
        kind = chr(kind) if isinstance(kind, int) else str(kind)
        fields.append("%s %s %d %d" % (name.upper(), kind, length, decimals))
    print(json.dumps(fields))
    for r in t:
        print(json.dumps([dbf.is_deleted(r)] + [plain(r[i]) for i in range(len(t.field_names))]))
    t.close()


def make(path):
    t = dbf.Table(path, "NAME C(30); RATE N(12,2); BORN D; OK L; NOTES M",
                  dbf_type="fp", codepage="cp1252")
    t.open(dbf.READ_WRITE)
    for row in ROWS:
        t.append(row)
    dbf.delete(t[1])
    t.close()


OBJECTS = [("all bytes", bytes(range(256)) * 3), ("empty", None), ("zeros", b"\0" * 70)]


def objects(path, field):
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    kind = t.field_info(field.lower())[0]
    print(chr(kind) if isinstance(kind, int) else str(kind))
    for r in t:
        if dbf.is_deleted(r):
            continue
        v = r[field.lower()]
        print(v.hex() if isinstance(v, bytes) and v else "-")
    t.close()


def general(path):
    t = dbf.Table(path, "DOC_DESC C(20); DOCUMENT G", dbf_type="fp", codepage="cp1252")
    t.open(dbf.READ_WRITE)
    for row in OBJECTS:
        t.append(row)
    t.close()


if __name__ == "__main__":
    commands = {"dump": dump, "make": make, "objects": objects, "general": general}
    commands[sys.argv[1]](*sys.argv[2:])
