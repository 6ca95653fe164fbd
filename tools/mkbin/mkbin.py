#!/usr/bin/env python3
"""Writes bin files, archives of them and boot lists for booting tests.

  mkbin.py bin -o OUT [options]
      --old                     the old 52-byte header form
      --version V               the new form's version word (0x20211123)
      --import PID TREE         an import (repeatable, in order); TREE is
                                '*' for the value at hand or '{s:TREE,...}'
                                for fields s of it, e.g. '{0:{2:*},1:*}'
      --export PID              the export identifier
      --literals PROGRAM        literal byte code from a small assembler:
                                'int 42; string Report; record 2' (see
                                LITERAL_OPS; a string's text runs from the
                                blank after "string" to the next ";");
                                'stringfile PATH' is a string of the bytes
                                of a file, 'stringhex 41FF' one of bytes
                                given in hexadecimal; the header and RETURN
                                are added
      --literals-hex HEX        literal bytes as given
      --code FILE               machine code bytes (e.g. objcopy -O binary)
      --entry N                 entry offset into the code (0)
      --tag NAME                append the code-object tag naming NAME
      --no-tag                  the code as given, without a tag
      --skip A,B,C              sizes of the three skipped areas (0,0,0)
      --set FIELD=V             override a field after everything is laid
                                out: importCount exportCount importBytes
                                skipBytes1 skipBytes2 skipBytes3 codeBytes
                                trailingWord litSize litEntry codeSize
                                codeEntry
      --truncate N              keep only the first N bytes (N < 0: drop -N)
  mkbin.py archive -o OUT [--lead N] [--align N] MEMBER...
      concatenates the members after N lead bytes, each at an offset that
      is a multiple of the alignment, and prints one OUT@OFFSET per member
  mkbin.py bootlist -o OUT [--limits N L] ENTRY...
      one entry per line, after the line '%N L' when limits are given

PIDs are 32 hexadecimal digits.  Every number in a bin file is big-endian.
"""
import argparse
import struct
import sys

BIN_MAGIC = b"BinFile "
BIN_VERSION = 0x20211123
LIT_MAGIC = 0x20190921

# ---- import trees ----


def parse_tree(text):
    """'*' -> [] (a leaf); '{s:T,...}' -> [(s, T), ...]."""
    pos = 0

    def skip_ws():
        nonlocal pos
        while pos < len(text) and text[pos].isspace():
            pos += 1

    def tree():
        nonlocal pos
        skip_ws()
        if text.startswith("*", pos):
            pos += 1
            return []
        if not text.startswith("{", pos):
            raise ValueError(f"bad import tree {text!r} at {pos}")
        pos += 1
        pairs = []
        while True:
            skip_ws()
            start = pos
            while pos < len(text) and text[pos].isdigit():
                pos += 1
            if start == pos or not text.startswith(":", pos):
                raise ValueError(f"bad import tree {text!r} at {pos}")
            sel = int(text[start:pos])
            pos += 1
            pairs.append((sel, tree()))
            skip_ws()
            if text.startswith(",", pos):
                pos += 1
                continue
            if text.startswith("}", pos):
                pos += 1
                return pairs
            raise ValueError(f"bad import tree {text!r} at {pos}")

    t = tree()
    skip_ws()
    if pos != len(text):
        raise ValueError(f"trailing text in import tree {text!r}")
    return t


def leaves(tree):
    return 1 if not tree else sum(leaves(sub) for _, sub in tree)


def encode_number(n):
    """Groups of 7 bits, most significant first; all but the last byte have
    the top bit set."""
    groups = [n & 0x7F]
    n >>= 7
    while n:
        groups.append(n & 0x7F)
        n >>= 7
    groups.reverse()
    return bytes([g | 0x80 for g in groups[:-1]] + [groups[-1]])


def encode_tree(tree):
    out = encode_number(len(tree))
    for sel, sub in tree:
        out += encode_number(sel) + encode_tree(sub)
    return out


def pid_bytes(text):
    b = bytes.fromhex(text)
    if len(b) != 16:
        raise ValueError(f"a PID is 32 hexadecimal digits: {text!r}")
    return b

# ---- literal byte code ----


def lit_int(n):
    if 0 <= n <= 10:
        return bytes([n])
    if -5 <= n <= -1:
        return bytes([0x0A - n])
    for op, fmt in ((0x10, ">b"), (0x11, ">h"), (0x12, ">i"), (0x13, ">q")):
        try:
            return bytes([op]) + struct.pack(fmt, n)
        except struct.error:
            pass
    raise ValueError(f"integer {n} out of range")


def lit_count(small_ops, op8, op32, n, first=1):
    if small_ops and first <= n < first + len(small_ops):
        return bytes([small_ops[n - first]])
    if n < 256:
        return bytes([op8, n])
    return bytes([op32]) + struct.pack(">I", n)


def lit_string(s):
    return lit_bytes(s.encode())


def lit_file(path):
    with open(path, "rb") as f:
        return lit_bytes(f.read())


def lit_bytes(b):
    if len(b) < 256:
        return bytes([0x2C, len(b)]) + b
    return bytes([0x2D]) + struct.pack(">Q", len(b)) + b


def lit_raw(words):
    head = lit_count([0x3B, 0x3C], 0x3D, 0x3E, len(words))
    return head + b"".join(struct.pack(">Q", w & (2**64 - 1)) for w in words)


def lit_slot(op8, op16, n):
    return bytes([op8, n]) if n < 256 else bytes([op16]) + struct.pack(">H", n)


LITERAL_OPS = {
    "int": lambda a: lit_int(int(a, 0)),
    "word": lambda a: bytes([0x1A]) + struct.pack(">Q", int(a, 0) & (2**64 - 1)),
    "real": lambda a: bytes([0x27]) + struct.pack(">d", float(a)),
    "string": lit_string,
    "stringfile": lit_file,
    "stringhex": lambda a: lit_bytes(bytes.fromhex(a)),
    "record": lambda a: bytes([0x37, 0]) if int(a, 0) == 0
    else lit_count(list(range(0x30, 0x37)), 0x37, 0x38, int(a, 0)),
    "vector": lambda a: lit_count([], 0x39, 0x3A, int(a, 0)),
    "raw": lambda a: lit_raw([int(w, 0) for w in a.split()]),
    "save": lambda a: lit_slot(0x44, 0x45, int(a, 0)),
    "load": lambda a: lit_slot(0x46, 0x47, int(a, 0)),
}


def assemble_literals(text):
    body = b""
    saves = 0
    for instr in text.split(";"):
        if not instr.strip():
            continue
        op, _, arg = instr.lstrip().partition(" ")
        if op not in LITERAL_OPS:
            raise ValueError(f"unknown literal instruction {op!r}")
        # A string runs from after the blank to the ";" or the end.
        if op != "string":
            arg = arg.strip()
        if op in ("save", "load"):
            saves = max(saves, int(arg, 0) + 1)
        body += LITERAL_OPS[op](arg)
    return struct.pack(">IIII", LIT_MAGIC, 0, 64, saves) + body + b"\xff"

# ---- code ----


def code_with_tag(code, name):
    """The code, zeros up to a whole word, then the tag: the name, at least
    one zero byte, and a last byte holding the tag's length in words."""
    code = code + b"\0" * (-len(code) % 8)
    words = (len(name) + 2 + 7) // 8
    tag = name.encode() + b"\0" * (8 * words - len(name) - 1) + bytes([words])
    return code + tag

# ---- bin files ----


NEW_FIELDS = {"importCount": 36, "exportCount": 40, "importBytes": 44,
              "skipBytes1": 48, "skipBytes2": 52, "skipBytes3": 56,
              "codeBytes": 60, "trailingWord": 64}
OLD_FIELDS = {"importCount": 16, "exportCount": 20, "importBytes": 24,
              "skipBytes1": 28, "skipBytes2": 36, "skipBytes3": 40,
              "codeBytes": 44, "trailingWord": 48}
SEGMENT_FIELDS = ("litSize", "litEntry", "codeSize", "codeEntry")


def build_bin(args):
    sets = {}
    for s in args.set or []:
        k, _, v = s.partition("=")
        if k not in NEW_FIELDS and k not in SEGMENT_FIELDS:
            raise ValueError(f"unknown field {k!r}")
        sets[k] = int(v, 0)

    imports = b""
    count = 0
    for pid, tree_text in args.imports or []:
        tree = parse_tree(tree_text)
        count += leaves(tree)
        imports += pid_bytes(pid) + encode_tree(tree)
    export = pid_bytes(args.export) if args.export else b""
    skips = [int(x, 0) for x in args.skip.split(",")]
    if len(skips) != 3:
        raise ValueError("--skip takes three sizes")

    if args.literals is not None:
        lits = assemble_literals(args.literals)
    elif args.literals_hex is not None:
        lits = bytes.fromhex(args.literals_hex)
    else:
        lits = b""
    code = b""
    if args.code:
        with open(args.code, "rb") as f:
            code = f.read()
        if args.tag is not None:
            code = code_with_tag(code, args.tag)

    seg = {"litSize": len(lits), "litEntry": 0, "codeSize": len(code),
           "codeEntry": args.entry}
    seg.update({k: v for k, v in sets.items() if k in SEGMENT_FIELDS})
    code_area = struct.pack(">II", seg["litSize"], seg["litEntry"]) + lits
    if args.code:
        code_area += struct.pack(">II", seg["codeSize"], seg["codeEntry"]) + code

    fields = {"importCount": count, "exportCount": 1 if export else 0,
              "importBytes": len(imports), "skipBytes1": skips[0],
              "skipBytes2": skips[1], "skipBytes3": skips[2],
              "codeBytes": len(code_area), "trailingWord": 0}
    fields.update({k: v for k, v in sets.items() if k in NEW_FIELDS})

    if args.old:
        header = bytearray(52)
        layout = OLD_FIELDS
    else:
        header = bytearray(68)
        header[0:8] = BIN_MAGIC
        struct.pack_into(">I", header, 8, args.version)
        layout = NEW_FIELDS
    for k, off in layout.items():
        struct.pack_into(">I", header, off, fields[k] & 0xFFFFFFFF)

    out = bytes(header) + imports + export
    out += b"".join(bytes([0xA5]) * n for n in skips) + code_area
    if args.truncate is not None:
        out = out[:args.truncate]
    with open(args.o, "wb") as f:
        f.write(out)


def build_archive(args):
    data = b"\x5a" * args.lead
    for m in args.members:
        data += b"\0" * (-len(data) % args.align)
        print(f"{args.o}@{len(data)}")
        with open(m, "rb") as f:
            data += f.read()
    with open(args.o, "wb") as f:
        f.write(data)


def build_bootlist(args):
    with open(args.o, "w") as f:
        if args.limits:
            f.write(f"%{args.limits[0]} {args.limits[1]}\n")
        for e in args.entries:
            f.write(e + "\n")


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)

    b = sub.add_parser("bin")
    b.add_argument("-o", required=True)
    b.add_argument("--old", action="store_true")
    b.add_argument("--version", type=lambda s: int(s, 0), default=BIN_VERSION)
    b.add_argument("--import", dest="imports", nargs=2, action="append",
                   metavar=("PID", "TREE"))
    b.add_argument("--export")
    b.add_argument("--literals")
    b.add_argument("--literals-hex")
    b.add_argument("--code")
    b.add_argument("--entry", type=lambda s: int(s, 0), default=0)
    b.add_argument("--tag")
    b.add_argument("--no-tag", dest="tag", action="store_const", const=None)
    b.add_argument("--skip", default="0,0,0")
    b.add_argument("--set", action="append")
    b.add_argument("--truncate", type=int)

    a = sub.add_parser("archive")
    a.add_argument("-o", required=True)
    a.add_argument("--lead", type=int, default=0)
    a.add_argument("--align", type=int, default=8)
    a.add_argument("members", nargs="+")

    bl = sub.add_parser("bootlist")
    bl.add_argument("-o", required=True)
    bl.add_argument("--limits", nargs=2)
    bl.add_argument("entries", nargs="*")

    args = p.parse_args()
    try:
        {"bin": build_bin, "archive": build_archive,
         "bootlist": build_bootlist}[args.cmd](args)
    except (ValueError, OSError) as e:
        sys.exit(f"mkbin: {e}")


if __name__ == "__main__":
    main()
