#!/usr/bin/env python3
"""Turns the hand-written export documents in data/*.xml into export files
(data/*.tqe): the length of the document as four big-endian bytes, then the
document compressed by zlib at level 9. The files are checked in; run this
again after changing a document."""

import pathlib
import struct
import zlib

here = pathlib.Path(__file__).resolve().parent / "data"
for source in sorted(here.glob("*.xml")):
    xml = source.read_bytes()
    target = source.with_suffix(".tqe")
    target.write_bytes(struct.pack(">I", len(xml)) + zlib.compress(xml, 9))
    print(target.name, len(xml), "bytes of XML")
