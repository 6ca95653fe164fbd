#!/usr/bin/env python3
"""Prints the sections of a heap-image file: headers, externs, big-object
regions, the arena table and the code objects of each generation.

    image-dump.py IMAGE            the sections, one field per line
    image-dump.py --check IMAGE    also walk the data as the reader does and
                                   report bytes out of place (exit status 1)

The decoder is written from the file format alone and shares no code with
the runtime, so tests can use it as a second opinion on the writer.
"""
import struct
import sys

IMAGE_HEADER = struct.Struct("<III12s12s")
HEAP_HEADER = struct.Struct("<IIIIIIQQQ")
VPROC_HEADER = struct.Struct("<10Q")
VPROC_NAMES = ["sigHandler", "argReg", "contReg", "closureReg", "pc", "exnPtr", "varPtr",
               "calleeSave[0]", "calleeSave[1]", "calleeSave[2]"]
REGION_INFO = struct.Struct("<QQ")
ARENA_INFO = struct.Struct("<IIQQQQ")
BIGOBJ_ARENA_INFO = struct.Struct("<IIQII16s")
BIGOBJ_HEADER = struct.Struct("<IIQQ")
ARENA_NAMES = ["record", "pair", "string", "array"]
KINDS = {1: "heap image", 2: "function image", 3: "boxed blast", 4: "unboxed blast"}


class Truncated(Exception):
    pass


class Stream:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, st):
        if self.pos + st.size > len(self.data):
            raise Truncated("image ends at %d inside a %d-byte record at %d" % (len(self.data), st.size, self.pos))
        vals = st.unpack_from(self.data, self.pos)
        self.pos += st.size
        return vals

    def bytes(self, n):
        if self.pos + n > len(self.data):
            raise Truncated("image ends at %d inside %d bytes at %d" % (len(self.data), n, self.pos))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b


def word(w, externs):
    """A saved word as the reader sees it."""
    if w & 0x7f == 0x42:
        i = w >> 7
        return "extern %d (%s)" % (i, externs[i] if i < len(externs) else "OUT OF RANGE")
    if w & 1:
        return "int %d" % ((w - (1 << 64) if w >> 63 else w) >> 1)
    return "%#x" % w


def decode(data, out):
    """Prints the sections; returns the parsed layout."""
    s = Stream(data)
    order, magic, kind, arch, opsys = s.take(IMAGE_HEADER)
    out("ImageHeader: byteOrder %#010x magic %#010x kind %d (%s) arch %r opsys %r" % (
        order, magic, kind, KINDS.get(kind, "?"), arch.rstrip(b"\0").decode(errors="replace"),
        opsys.rstrip(b"\0").decode(errors="replace")))
    hh = s.take(HEAP_HEADER)
    nvp, ngens, narenas, nbokinds, nregions, cachegen, allocsz, perv, rtcu = hh
    out("HeapHeader: numVProcs %d numGens %d numArenas %d numBOKinds %d numBORegions %d cacheGen %d allocSzB %#x"
        % (nvp, ngens, narenas, nbokinds, nregions, cachegen, allocsz))
    count, namesz = s.take(struct.Struct("<II"))
    names = s.bytes(namesz).split(b"\0")[:count]
    externs = [n.decode(errors="replace") for n in names]
    out("externs: %d names in %d bytes" % (count, namesz))
    for i, n in enumerate(externs):
        out("  %3d %s" % (i, n))
    out("  pervStruct %s" % word(perv, externs))
    out("  runTimeCompUnit %s" % word(rtcu, externs))
    vp = s.take(VPROC_HEADER)
    out("VProcHeader:")
    for n, w in zip(VPROC_NAMES, vp):
        out("  %-13s %s" % (n, word(w, externs)))
    regions = [s.take(REGION_INFO) for _ in range(nregions)]
    for base, size in regions:
        out("region [%#x, %#x) %d bytes" % (base, base + size, size))
    gens = []
    for _ in range(ngens):
        arenas = [s.take(ARENA_INFO) for _ in range(4)]
        bo = s.take(BIGOBJ_ARENA_INFO)
        gens.append((arenas, bo))
    table_end = s.pos
    for arenas, (g, kind_, off, nobjs, npages, _) in gens:
        for (ag, ak, aoff, base, size, rounded) in arenas:
            out("gen %d %-6s @ %#x: %d bytes [%#x, %#x) rounded %d" % (
                ag + 1, ARENA_NAMES[ak] if ak < 4 else "?%d" % ak, aoff, size, base, base + size, rounded))
        out("gen %d code   @ %#x: %d objects, %d pages" % (g + 1, off, nobjs, npages))
    return s, gens, table_end


def check(data, gens, table_end, out):
    """Walks the data as the reader does; returns the number of problems."""
    problems = 0
    pos = table_end

    def zero(a, b, what):
        nonlocal problems
        if any(data[a:b]):
            out("CHECK: nonzero bytes in %s [%#x, %#x)" % (what, a, b))
            problems += 1

    for arenas, (g, _, off, nobjs, npages, reserved) in gens:
        for (ag, ak, aoff, base, size, rounded) in arenas:
            if size == 0:
                continue
            if aoff < pos:
                out("CHECK: gen %d arena %d at %#x overlaps earlier data ending at %#x" % (ag + 1, ak, aoff, pos))
                problems += 1
            zero(pos, aoff, "padding")
            pos = aoff + size
            if pos > len(data):
                out("CHECK: gen %d arena %d runs past the end" % (ag + 1, ak))
                return problems + 1
        if nobjs > 0 and pos > off:
            out("CHECK: gen %d code objects at %#x after their recorded offset %#x" % (g + 1, pos, off))
            problems += 1
        if any(reserved):
            out("CHECK: gen %d reserved bytes are not zero" % (g + 1))
            problems += 1
        page = pos + BIGOBJ_HEADER.size * nobjs
        for i in range(nobjs):
            if pos + BIGOBJ_HEADER.size * (i + 1) > len(data):
                out("CHECK: gen %d code headers run past the end" % (g + 1))
                return problems + 1
            ogen, okind, addr, size = BIGOBJ_HEADER.unpack_from(data, pos + BIGOBJ_HEADER.size * i)
            rounded = (size + 1023) // 1024 * 1024
            tag = b""
            if 0 < size <= len(data) - page:
                n = data[page + size - 1] * 8
                if 0 < n <= size:
                    tag = data[page + size - n:page + size].split(b"\0")[0]
            out("  code gen %d kind %d @ %#x: %d bytes %s" % (ogen, okind, addr, size, tag.decode(errors="replace")))
            zero(page + size, page + rounded, "tail of code object @ %#x" % addr)
            page += rounded
        if page != pos + BIGOBJ_HEADER.size * nobjs + 1024 * npages:
            out("CHECK: gen %d code pages do not add up to %d" % (g + 1, npages))
            problems += 1
        pos = pos + BIGOBJ_HEADER.size * nobjs + 1024 * npages
    if pos != len(data):
        out("CHECK: image is %d bytes, its sections end at %d" % (len(data), pos))
        problems += 1
    return problems


def main(argv):
    args = argv[1:]
    do_check = "--check" in args
    files = [a for a in args if not a.startswith("--")]
    if len(files) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(files[0], "rb") as f:
        data = f.read()
    try:
        _, gens, table_end = decode(data, print)
        problems = check(data, gens, table_end, print)
        if do_check and problems:
            return 1
    except Truncated as e:
        print("TRUNCATED: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
