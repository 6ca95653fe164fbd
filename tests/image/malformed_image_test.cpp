// Images that are cut short or carry impossible values stop the reader with
// a message and status 1; none of them may crash it, make it write out of
// bounds (the sanitizer build checks the latter) or map much memory: the
// reader runs with its address space bounded, so that a size taken from
// the image and mapped before it was checked makes it fail otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "c-globals.h"
#include "heap-image.h"
#include "heap.h"
#include "image-format.h"
#include "image-test-util.h"
#include "ml-state.h"
#include "object-starts.h"
#include "test-heap.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Corruption {
    const char* name;
    std::function<void(Bytes&, const ImageLayout&)> apply;
    std::string message;    // a regular expression
};

// The arena-table entry of the first arena that holds data.
size_t FirstData(const Bytes& b, const ImageLayout& l)
{
    for (uint32_t g = 0; g < l.numGens; g++)
        for (int k = 0; k < 4; k++)
            if (Get<uint64_t>(b, ArenaEntry(l, g, k) + 24) > 0)
                return ArenaEntry(l, g, k);
    ADD_FAILURE() << "no arena with data";
    return 0;
}

// The arena-table entry of the next arena with data after the entry at.
size_t NextData(const Bytes& b, const ImageLayout& l, size_t at)
{
    for (uint32_t g = 0; g < l.numGens; g++)
        for (int k = 0; k < 4; k++)
            if (ArenaEntry(l, g, k) > at && Get<uint64_t>(b, ArenaEntry(l, g, k) + 24) > 0)
                return ArenaEntry(l, g, k);
    ADD_FAILURE() << "no arena with data after the entry at " << at;
    return 0;
}

// The first generation with code objects, and where its headers start.
std::pair<uint32_t, size_t> FirstCode(const Bytes& b, const ImageLayout& l)
{
    size_t pos = l.arenaTable + l.numGens * 200;
    for (uint32_t g = 0; g < l.numGens; g++) {
        for (int k = 0; k < 4; k++) {
            uint64_t size = Get<uint64_t>(b, ArenaEntry(l, g, k) + 24);
            if (size > 0)
                pos = Get<uint64_t>(b, ArenaEntry(l, g, k) + 8) + size;
        }
        uint32_t n = Get<uint32_t>(b, BigObjEntry(l, g) + 16), pages = Get<uint32_t>(b, BigObjEntry(l, g) + 20);
        if (n > 0)
            return {g, pos};
        pos += 24 * n + 1024 * size_t(pages);
    }
    ADD_FAILURE() << "no code objects";
    return {0, 0};
}

void SetArgReg(Bytes& b, const ImageLayout& l, uint64_t w) { Set<uint64_t>(b, l.vproc + 8, w); }
void SetPc(Bytes& b, const ImageLayout& l, uint64_t w) { Set<uint64_t>(b, l.vproc + 32, w); }

const char* const PcNoCode = "saved pc 0x[0-9a-f]+ of heap image \"[^\"]+\" is no code address";

// A saved pc at the registered C object of the given extern name.
Corruption PcAtExtern(const char* name, const char* symbol)
{
    return {name, [symbol](Bytes& b, const ImageLayout& l) { SetPc(b, l, MakeExternal(ExternIndexOf(b, l, symbol))); },
            PcNoCode};
}

// The first extern name's second byte becomes c: the refusal shows it as
// the regular expression shown matches, and the message is one line.
Corruption ExternWith(const char* name, char c, const char* shown)
{
    return {name, [c](Bytes& b, const ImageLayout& l) { b[l.externs + 9] = uint8_t(c); },
            std::string("Run-time system does not provide \"[^\"\n\\\\]") + shown +
                "[^\"\n\\\\]*\" for heap image \"[^\"\n]+\"\n$"};
}

// The arena-table entry of the first arena of index k that holds data.
size_t FirstDataOf(const Bytes& b, const ImageLayout& l, int k)
{
    for (uint32_t g = 0; g < l.numGens; g++)
        if (Get<uint64_t>(b, ArenaEntry(l, g, k) + 24) > 0)
            return ArenaEntry(l, g, k);
    ADD_FAILURE() << "no data in arena " << k;
    return 0;
}

// The first word w of that arena's data (a descriptor, but in a pair arena)
// becomes d(the arena's size in words, w).
Corruption FirstWord(const char* name, int k, std::function<uint64_t(uint64_t, uint64_t)> d)
{
    return {name,
            [k, d](Bytes& b, const ImageLayout& l) {
                size_t e = FirstDataOf(b, l, k), at = Get<uint64_t>(b, e + 8);
                Set<uint64_t>(b, at, d(Get<uint64_t>(b, e + 24) / 8, Get<uint64_t>(b, at)));
            },
            "bad descriptor 0x[0-9a-f]+ @ 0x[0-9a-f]+ in arena [0-9]+," + std::to_string(k) +
                " \\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) of heap image"};
}

// An object of the arena's own tag whose data would end one word past the
// arena's data, and an object of a tag that the arena cannot hold.
Corruption PastItsArena(const char* name, int k, uint32_t tag)
{
    return FirstWord(name, k, [tag](uint64_t words, uint64_t) { return MakeDesc(words, tag); });
}
Corruption NotOfItsArena(const char* name, int k, Descriptor d)
{
    return FirstWord(name, k, [d](uint64_t, uint64_t) { return d; });
}
// The descriptor with the low bits of a pointer.
Corruption UnmarkedDescriptor(const char* name, int k)
{
    return FirstWord(name, k, [](uint64_t, uint64_t w) { return w & ~uint64_t(3); });
}

// ---- objects of the arenas ----

std::function<bool(Descriptor)> RecordOf(uint64_t minWords)
{
    return [minWords](Descriptor d) { return GetDescTag(d) == TagRecord && GetDescLen(d) >= minWords; };
}
std::function<bool(Descriptor)> Is(Descriptor want)
{
    return [want](Descriptor d) { return d == want; };
}

// The reader's message for a pointer into arena k that names no object.
std::string NoObjectIn(int k)
{
    return "points into arena [0-9]+," + std::to_string(k) + " \\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) at no object";
}

// The writer's address of a string's second data word, after a first one
// that now holds a descriptor of 2^36 words: a collection that took a
// pointer there for an object's would copy far past the arena.
uint64_t StringsSecondWord(Bytes& b, const ImageLayout& l)
{
    ImageObject s = FindObject(b, l, StringIndex, [](Descriptor d) { return GetDescLen(d) >= 2; });
    Set<uint64_t>(b, s.at, MakeDesc(uint64_t(1) << 36, TagRaw));
    return s.addr + 8;
}

uint64_t PairsSecondWord(const Bytes& b, const ImageLayout& l)
{
    return Get<uint64_t>(b, FirstDataOf(b, l, PairIndex) + 16) + 8;
}

// An object of no data words after the last object of the arena of index
// k, in the padding that follows the arena's data in the file.
Corruption ObjectOfNoWords(const char* name, int k, uint32_t tag)
{
    return {name,
            [k, tag](Bytes& b, const ImageLayout& l) {
                size_t e = FirstDataOf(b, l, k);
                uint64_t size = Get<uint64_t>(b, e + 24);
                ASSERT_GE(Get<uint64_t>(b, e + 32), size + 8) << "no padding after arena " << k;
                Set<uint64_t>(b, Get<uint64_t>(b, e + 8) + size, MakeDesc(0, tag));
                Set<uint64_t>(b, e + 24, size + 8);
            },
            "bad descriptor 0x[0-9a-f]+ @ 0x[0-9a-f]+ in arena [0-9]+," + std::to_string(k) + " "};
}

// The string arena's data grows into the padding after it to n words, of
// which word bad is a descriptor that claims one word more than the data
// holds; one string fills the words between.  With n a multiple of 64,
// a bad descriptor at n - 1 begins a word of the map of starts past the
// map's last.
Corruption StringArenaBadAt(const char* name, uint64_t (*bad)(uint64_t m))
{
    return {name,
            [bad](Bytes& b, const ImageLayout& l) {
                size_t e = FirstDataOf(b, l, StringIndex);
                uint64_t at = Get<uint64_t>(b, e + 8), words = Get<uint64_t>(b, e + 24) / 8;
                uint64_t m = (words + 3 + 63) / 64, to = bad(m), n = std::max(64 * m, to + 1);
                ASSERT_LE(8 * n, Get<uint64_t>(b, e + 32)) << "no room after the string arena";
                Set<uint64_t>(b, at + 8 * words, MakeDesc(to - words - 1, TagRaw));
                Set<uint64_t>(b, at + 8 * to, MakeDesc(n - to, TagRaw));
                Set<uint64_t>(b, e + 24, 8 * n);
            },
            "bad descriptor 0x[0-9a-f]+ @ 0x[0-9a-f]+ in arena [0-9]+,2 "};
}

// The offset field of a code-object header: the last of the first
// generation with code objects, whose size is set to n.
Corruption LastCodeObjectSize(const char* name, uint64_t (*n)(uint64_t pagesB, uint64_t sizeB))
{
    return {name,
            [n](Bytes& b, const ImageLayout& l) {
                auto [g, at] = FirstCode(b, l);
                uint32_t count = Get<uint32_t>(b, BigObjEntry(l, g) + 16);
                uint64_t pagesB = 1024 * uint64_t(Get<uint32_t>(b, BigObjEntry(l, g) + 20));
                size_t last = at + 24 * (count - 1);
                Set<uint64_t>(b, last + 16, n(pagesB, Get<uint64_t>(b, last + 16)));
            },
            "bad big-object header \\(gen [0-9]+, kind 0, [0-9]+ bytes\\) in generation [0-9]+ of heap image"};
}

// Every pointer-holding arena of every generation reads the bytes of the
// first record arena with data (a pair arena a whole number of pairs of
// them), each at an old range of its own.
void ShareTheRecordBytes(Bytes& b, const ImageLayout& l)
{
    size_t src = FirstDataOf(b, l, RecordIndex);
    uint64_t off = Get<uint64_t>(b, src + 8), size = Get<uint64_t>(b, src + 24);
    for (uint32_t g = 0; g < l.numGens; g++)
        for (int k : {RecordIndex, PairIndex, ArrayIndex}) {
            size_t e = ArenaEntry(l, g, k);
            Set<uint64_t>(b, e + 8, off);
            Set<uint64_t>(b, e + 16, (uint64_t(1) << 40) + (uint64_t(g * 4 + k) << 30));
            Set<uint64_t>(b, e + 24, k == PairIndex ? size & ~uint64_t(15) : size);
        }
}

// A pointer into one of the writer's big-object regions, but in no code
// object.
const char* const UnableToMap =
    "unable to map big-object @ 0x[0-9a-f]+; index = 0x[0-9a-f]+, id = 0xe800 in heap image \"[^\"]+\"\n";

const char* const PastTheEnd = "past the end \\(0x[0-9a-f]+\\) of heap image";

const Corruption Corruptions[] = {
    {"Empty", [](Bytes& b, const ImageLayout&) { b.clear(); },
     "failure reading image header of heap image \"[^\"]+\"\n"},
    {"CutInHeapHeader", [](Bytes& b, const ImageLayout&) { b.resize(60); },
     "failure reading heap header of heap image \"[^\"]+\"\n"},
    {"ByteOrder", [](Bytes& b, const ImageLayout&) { Set<uint32_t>(b, 0, 0x33221100); },
     "incorrect byte order in heap image \"[^\"]+\"\n"},
    {"BlastMagic", [](Bytes& b, const ImageLayout&) { Set<uint32_t>(b, 4, BlastMagic); },
     "bad magic number \\(0x70995\\) in heap image \"[^\"]+\"\n"},
    {"BlastKind", [](Bytes& b, const ImageLayout&) { Set<uint32_t>(b, 8, 3); },
     "bad image kind \\(3\\) in heap image \"[^\"]+\"\n"},
    {"NoGenerations", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.heapHeader + 4, 0); },
     "bad generation count \\(0\\)"},
    {"FifteenGenerations", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.heapHeader + 4, 15); },
     "bad generation count \\(15\\)"},
    {"TinyAllocationSpace", [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, l.heapHeader + 24, 8); },
     "bad allocation-space size"},
    {"UnknownExtern", [](Bytes& b, const ImageLayout& l) { b[l.externs + 8] = 'm'; },
     "Run-time system does not provide \"m[a-z]*\" for heap image \"[^\"]+\""},
    // Bytes of a name that would break the message's line or its quotes
    // are escaped.
    ExternWith("ExternWithANewline", '\n', "\\\\n"),
    ExternWith("ExternWithAnEscape", '\x1b', "\\\\x1b"),
    ExternWith("ExternWithAQuote", '"', "\\\\\""),
    {"ExternCount", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.externs, 0xffffffff); },
     "malformed externs table"},
    {"ExternUnterminated",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint32_t>(b, l.externs, 1);
         Set<uint32_t>(b, l.externs + 4, 4);
     },
     "malformed externs table"},
    // No writer names more externs than the runtime registers; the count is
    // refused before the names are looked at (here they would lie past the
    // end), but for a count at the limit.
    {"ExternsPastTheRuntimes",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint32_t>(b, l.externs, NumCSymbols() + 1);
         Set<uint32_t>(b, l.externs + 4, 0xfffffff0);
     },
     "malformed externs table in \"[^\"]+\": [0-9]+ names, more than the [0-9]+ that the runtime registers\n$"},
    {"ExternsAsManyAsTheRuntimes",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint32_t>(b, l.externs, NumCSymbols());
         Set<uint32_t>(b, l.externs + 4, 0xfffffff0);
     },
     "failure reading externs table"},
    {"ExternNamesPastEnd", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.externs + 4, 0xfffffff0); },
     "failure reading externs table"},
    {"CutInExterns", [](Bytes& b, const ImageLayout& l) { b.resize(l.externs + 12); }, "failure reading externs table"},
    {"CutInVProcHeader", [](Bytes& b, const ImageLayout& l) { b.resize(l.vproc + 40); },
     "failure reading vproc header of heap image \"[^\"]+\"\n"},
    {"CutInRegions", [](Bytes& b, const ImageLayout& l) { b.resize(l.regions + 8); },
     "failure to read big-object region info of heap image \"[^\"]+\"\n"},
    {"RegionCount", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.heapHeader + 16, 100000); },
     "failure to read big-object region info|bad big-object region"},
    {"MisalignedRegion",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, l.regions, Get<uint64_t>(b, l.regions) + 8); },
     "bad big-object region"},
    {"HugeRegion", [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, l.regions + 8, uint64_t(1) << 60); },
     "bad big-object region"},
    {"CutInArenaTable", [](Bytes& b, const ImageLayout& l) { b.resize(l.arenaTable + 100); },
     "failure to read arena info of heap image \"[^\"]+\"\n"},
    {"HugeArena", [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FirstData(b, l) + 24, uint64_t(1) << 50); },
     "bad arena"},
    {"OddArenaSize",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FirstData(b, l) + 24, Get<uint64_t>(b, FirstData(b, l) + 24) + 3); },
     "bad arena"},
    {"OddPairArena",
     [](Bytes& b, const ImageLayout& l) {
         size_t e = FirstDataOf(b, l, 1);
         Set<uint64_t>(b, e + 24, Get<uint64_t>(b, e + 24) - 8);
     },
     "bad arena [0-9]+,1 "},
    {"ArenaOffsetPastEnd", [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FirstData(b, l) + 8, uint64_t(1) << 40); },
     std::string("arena [0-9]+,[0-9] at \\[0x10000000000, \\+0x[0-9a-f]+\\) lies ") + PastTheEnd},
    {"ArenaSizePastEnd", [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FirstData(b, l) + 24, uint64_t(1) << 30); },
     std::string("arena [0-9]+,[0-9] at \\[0x[0-9a-f]+, \\+0x40000000\\) lies ") + PastTheEnd},
    {"ArenaSizeOfATebibyte", [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FirstData(b, l) + 24, uint64_t(1) << 40); },
     std::string("arena [0-9]+,[0-9] at \\[0x[0-9a-f]+, \\+0x10000000000\\) lies ") + PastTheEnd},
    {"LastArenaOneWordPastEnd",
     [](Bytes& b, const ImageLayout& l) {
         size_t e = FirstData(b, l);
         Set<uint64_t>(b, e + 8, b.size() - Get<uint64_t>(b, e + 24) + 8);
     },
     std::string("arena [0-9]+,[0-9] at .* lies ") + PastTheEnd},
    {"CutInData",
     [](Bytes& b, const ImageLayout& l) {
         size_t e = FirstData(b, l);
         b.resize(Get<uint64_t>(b, e + 8) + Get<uint64_t>(b, e + 24) / 2);
     },
     std::string("arena [0-9]+,[0-9] at .* lies ") + PastTheEnd},
    StringArenaBadAt("StringArenaBadTwoWordsBeforeAMapWordsEnd", [](uint64_t m) { return 64 * m - 2; }),
    StringArenaBadAt("StringArenaBadAtAMapWordsEnd", [](uint64_t m) { return 64 * m - 1; }),
    StringArenaBadAt("StringArenaBadAfterAMapWordsEnd", [](uint64_t m) { return 64 * m; }),
    {"ArenasShareTheirBytes", ShareTheRecordBytes,
     "data of arena [0-9]+,[0-9] at \\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) overlaps that of arena [0-9]+,[0-9] at "
     "\\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) in heap image"},
    {"ArenasOverlapByOneWord",
     [](Bytes& b, const ImageLayout& l) {
         // The second arena with data, in stream order, now starts at the
         // first one's last word.
         size_t first = FirstData(b, l), next = NextData(b, l, first);
         Set<uint64_t>(b, next + 8, Get<uint64_t>(b, first + 8) + Get<uint64_t>(b, first + 24) - 8);
     },
     "data of arena [0-9]+,[0-9] at \\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) overlaps that of arena [0-9]+,[0-9] at "
     "\\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) in heap image"},
    {"ArenaOverTheCodeObjects",
     [](Bytes& b, const ImageLayout& l) {
         // The code objects are read right after the last arena with data
         // before them; the first arena now starts where they do.
         Set<uint64_t>(b, FirstData(b, l) + 8, FirstCode(b, l).second);
     },
     "data of .* overlaps that of .* in heap image"},
    PastItsArena("RecordPastItsArena", 0, TagRecord),
    PastItsArena("RawPastItsArena", 2, TagRaw),
    PastItsArena("ArrayDataPastItsArena", 3, TagArrayData),
    NotOfItsArena("RawInRecordArena", 0, DescBoxedWord),
    NotOfItsArena("SpecialInRecordArena", 0, DescWeak),
    NotOfItsArena("ExternalAsRecord", 0, MakeExternal(0)),
    NotOfItsArena("ForwardMarkInRecordArena", 0, DescForward),
    NotOfItsArena("RecordInStringArena", 2, DescPair),
    NotOfItsArena("ArrayHeaderInArrayArena", 3, DescPolyArr),
    NotOfItsArena("UnknownSpecial", 3, MakeDesc(9, TagSpecial)),
    NotOfItsArena("TagOfNoObject", 3, MakeDesc(1, 7)),
    UnmarkedDescriptor("UnmarkedDescriptor", 2),
    NotOfItsArena("DescriptorInPairArena", 1, DescPair),
    {"MoreObjectsThanPages",
     [](Bytes& b, const ImageLayout& l) {
         size_t e = BigObjEntry(l, FirstCode(b, l).first);
         Set<uint32_t>(b, e + 16, Get<uint32_t>(b, e + 20) + 1);
     },
     "bad big-object counts"},
    {"CodeObjectGeneration", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, FirstCode(b, l).second, 9); },
     "bad big-object header"},
    {"CodeObjectTooLarge",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FirstCode(b, l).second + 16, uint64_t(1) << 40); },
     "bad big-object header"},
    // Sizes of code objects that the pages of the image do not hold.
    LastCodeObjectSize("CodeObjectSizeOfAllOnes", [](uint64_t, uint64_t) { return ~uint64_t(0); }),
    LastCodeObjectSize("CodeObjectSizeThatRoundsToNoPages",
                       [](uint64_t, uint64_t) { return ~uint64_t(0) - 1022; }),
    LastCodeObjectSize("CodeObjectOneBytePastThePages",
                       [](uint64_t, uint64_t sizeB) { return RoundUp(sizeB, 1024) + 1; }),
    LastCodeObjectSize("CodeObjectOverPagesTheImageLacks",
                       [](uint64_t, uint64_t) { return uint64_t(384) << 10; }),
    {"CodeObjectAddress",
     [](Bytes& b, const ImageLayout& l) {
         size_t h = FirstCode(b, l).second;
         Set<uint64_t>(b, h + 8, Get<uint64_t>(b, h + 8) + 8);
     },
     "has no place in its big-object regions"},
    {"CodeObjectOutsideRegions", [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, FirstCode(b, l).second + 8, 0x1000); },
     "has no place in its big-object regions"},
    {"CutInCodeHeaders", [](Bytes& b, const ImageLayout& l) { b.resize(FirstCode(b, l).second + 10); },
     std::string("big objects of generation [0-9]+ at .* lie ") + PastTheEnd},
    {"CutInCodePages", [](Bytes& b, const ImageLayout& l) { b.resize(FirstCode(b, l).second + 24 * 2 + 100); },
     std::string("big objects of generation [0-9]+ at .* lie ") + PastTheEnd},
    {"CodeObjectCountPastEnd",
     [](Bytes& b, const ImageLayout& l) {
         size_t e = BigObjEntry(l, FirstCode(b, l).first);
         Set<uint32_t>(b, e + 16, uint32_t(1) << 24);
         Set<uint32_t>(b, e + 20, uint32_t(1) << 24);
     },
     std::string("big objects of generation [0-9]+ at \\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) \\(16777216 objects, "
                 "16777216 pages\\) lie ") +
         PastTheEnd},
    {"CutOneByteShortOfCodeEnd",
     [](Bytes& b, const ImageLayout& l) {
         auto [g, at] = FirstCode(b, l);
         size_t e = BigObjEntry(l, g);
         b.resize(at + 24 * Get<uint32_t>(b, e + 16) + 1024 * size_t(Get<uint32_t>(b, e + 20)) - 1);
     },
     std::string("big objects of generation [0-9]+ at .* lie ") + PastTheEnd},
    {"StrayPointer", [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, uint64_t(1) << 44); }, "lies in no arena"},
    {"NonCanonicalPointer", [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, 0xffff800000000000); },
     "lies in no arena"},
    {"PointerPastArenaData",
     [](Bytes& b, const ImageLayout& l) {
         size_t e = FirstData(b, l);
         SetArgReg(b, l, Get<uint64_t>(b, e + 16) + Get<uint64_t>(b, e + 24));
     },
     "lies in no arena"},
    {"PointerToEmptyCodePage",
     [](Bytes& b, const ImageLayout& l) {
         SetArgReg(b, l, Get<uint64_t>(b, l.regions) + Get<uint64_t>(b, l.regions + 8) - 1024);
     },
     UnableToMap},
    {"PointerToARegionsHeaderPage",
     [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, Get<uint64_t>(b, l.regions) + 8); }, UnableToMap},
    {"ExternalIndex", [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, MakeExternal(1000)); },
     "bad external index 1000"},
    // Pointers into an arena that name no object of it.
    {"RootAtAStringsSecondWord", [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, StringsSecondWord(b, l)); },
     NoObjectIn(StringIndex)},
    {"RootAtAPairsSecondWord", [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, PairsSecondWord(b, l)); },
     NoObjectIn(PairIndex)},
    {"RootIntoARecord",
     [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, FindObject(b, l, RecordIndex, RecordOf(3)).addr + 16); },
     NoObjectIn(RecordIndex)},
    {"RootNotWordAligned",
     [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, FindObject(b, l, RecordIndex, RecordOf(1)).addr + 4); },
     NoObjectIn(RecordIndex)},
    {"RecordFieldIntoARecord",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint64_t>(b, FindObject(b, l, RecordIndex, RecordOf(1)).at,
                       FindObject(b, l, RecordIndex, RecordOf(3)).addr + 8);
     },
     NoObjectIn(RecordIndex)},
    {"PairFieldAtAPairsSecondWord",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint64_t>(b, Get<uint64_t>(b, FirstDataOf(b, l, PairIndex) + 8), PairsSecondWord(b, l));
     },
     NoObjectIn(PairIndex)},
    {"ArrayFieldIntoARecord",
     [](Bytes& b, const ImageLayout& l) {
         ImageObject a = FindObject(b, l, ArrayIndex, [](Descriptor d) { return GetDescTag(d) == TagArrayData; });
         Set<uint64_t>(b, a.at, FindObject(b, l, RecordIndex, RecordOf(2)).addr + 8);
     },
     NoObjectIn(RecordIndex)},
    {"StringDataAtAStringsSecondWord",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint64_t>(b, FindObject(b, l, RecordIndex, Is(DescString)).at, StringsSecondWord(b, l));
     },
     NoObjectIn(StringIndex)},
    ObjectOfNoWords("RecordOfNoWords", RecordIndex, TagRecord),
    ObjectOfNoWords("RawOfNoWords", StringIndex, TagRaw),
    // A saved pc that is no code address: registered C data among them,
    // and the unit pc of an ML state that has not run.
    {"PcAtARecord",
     [](Bytes& b, const ImageLayout& l) { SetPc(b, l, FindObject(b, l, RecordIndex, RecordOf(1)).addr); },
     "saved pc 0x[0-9a-f]+ of heap image \".*\" is no code address"},
    {"PcAnInteger", [](Bytes& b, const ImageLayout& l) { SetPc(b, l, 0x2a5); },
     "saved pc 0x2a5 of heap image \".*\" is no code address"},
    {"PcOfAStateThatHasNotRun", [](Bytes& b, const ImageLayout& l) { SetPc(b, l, MLUnit); },
     "saved pc 0x1 of heap image \"[^\"]+\" is no code address"},
    PcAtExtern("PcAtTheTopLevelHandler", "handle"),
    PcAtExtern("PcAtARunVecClosure", "RunVec.callc"),
    PcAtExtern("PcAtString0", "string0"),
    PcAtExtern("PcAtACFunctionRow", "TALVO-RunT.debug"),
    PcAtExtern("PcAtNullptr", "nullptr"),
    // The glue entries of a signal handler's end and of the resumption of
    // what it interrupted, which read registers that no saved state holds.
    PcAtExtern("PcAtSighReturn", "sigh_return"),
    PcAtExtern("PcAtSighResume", "sigh_resume"),
    // Header fields that the format fixes, and the arena table's own
    // generation, arena and kind fields.
    {"TwoVProcs", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.heapHeader, 2); },
     "bad vproc count \\(2\\) in heap image \"[^\"]+\""},
    {"FiveArenas", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.heapHeader + 8, 5); },
     "bad arena count \\(5\\) in heap image \"[^\"]+\""},
    {"NoBigObjectKind", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, l.heapHeader + 12, 0); },
     "bad big-object kind count \\(0\\) in heap image \"[^\"]+\""},
    {"ArenaEntryOfAnotherGeneration", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, ArenaEntry(l, 1, 2), 0); },
     "bad arena-table entry 2,2 \\(gen 0, arena 2\\) in heap image"},
    {"ArenaEntryOfAnotherArena", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, ArenaEntry(l, 0, 1) + 4, 3); },
     "bad arena-table entry 1,1 \\(gen 0, arena 3\\) in heap image"},
    {"BigObjectEntryOfAnotherGeneration", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, BigObjEntry(l, 0), 3); },
     "bad big-object arena-table entry of generation 1 \\(gen 3, kind 0\\) in heap image"},
    {"BigObjectEntryOfAnotherKind", [](Bytes& b, const ImageLayout& l) { Set<uint32_t>(b, BigObjEntry(l, 2) + 4, 1); },
     "bad big-object arena-table entry of generation 3 \\(gen 2, kind 1\\) in heap image"},
};

// Function images whose function is no closure: the reader would make its
// first word the pc.
const char* const NoFunction = "function image \"[^\"]+\" holds no function";

// The function's code word at the registered C object of the given name.
Corruption ClosureOfExtern(const char* name, const char* symbol)
{
    return {name,
            [symbol](Bytes& b, const ImageLayout& l) {
                Set<uint64_t>(b, AtAddr(b, l, Get<uint64_t>(b, l.vproc + 8)), MakeExternal(ExternIndexOf(b, l, symbol)));
            },
            NoFunction};
}

const Corruption FnCorruptions[] = {
    {"StringAsFunction",
     [](Bytes& b, const ImageLayout& l) { SetArgReg(b, l, FindObject(b, l, RecordIndex, Is(DescString)).addr); },
     NoFunction},
    {"ClosureOfAnInteger",
     [](Bytes& b, const ImageLayout& l) { Set<uint64_t>(b, AtAddr(b, l, Get<uint64_t>(b, l.vproc + 8)), 0x2a5); },
     NoFunction},
    {"ClosureOfARecord",
     [](Bytes& b, const ImageLayout& l) {
         Set<uint64_t>(b, AtAddr(b, l, Get<uint64_t>(b, l.vproc + 8)), FindObject(b, l, RecordIndex, RecordOf(1)).addr);
     },
     NoFunction},
    ClosureOfExtern("ClosureOfTheTopLevelHandler", "handle"),
    ClosureOfExtern("ClosureOfSighReturn", "sigh_return"),
    ClosureOfExtern("ClosureOfSighResume", "sigh_resume"),
};

void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

// The sample world written to path as a heap image, or as a function
// image of its closure.
void WriteSample(const std::string& path, uint32_t kind)
{
    TestHeap h;
    BuildSampleWorld(h.msp);
    if (kind == KindHeapImage) {
        ASSERT_EQ(ExportToFile(h.msp, path), 1);
        return;
    }
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(ExportFnImage(h.msp, h.msp->closureReg, f), 1);
    ASSERT_EQ(fclose(f), 0);
}

void ExpectRefused(const Corruption& c, uint32_t kind)
{
    EnsureCSymbols();
    std::string good = TempPath("good"), bad = TempPath("bad");
    WriteSample(good, kind);
    Bytes img = ReadFile(good);
    ImageLayout l = ParseLayout(img);
    c.apply(img, l);
    WriteFile(bad, img);
    HeapParams params = {0, -1, -1};
    EXPECT_EXIT(
        {
            LimitAddressSpace(ReaderRoomB);
            ImportHeapImage(bad.c_str(), &params);
        },
        testing::ExitedWithCode(1), c.message);
}

std::string CaseName(const testing::TestParamInfo<Corruption>& p) { return p.param.name; }

class MalformedImageDeathTest : public testing::TestWithParam<Corruption> {};

TEST_P(MalformedImageDeathTest, StopsWithItsMessage) { ExpectRefused(GetParam(), KindHeapImage); }

INSTANTIATE_TEST_SUITE_P(Table, MalformedImageDeathTest, testing::ValuesIn(Corruptions), CaseName);

class MalformedFnImageDeathTest : public testing::TestWithParam<Corruption> {};

TEST_P(MalformedFnImageDeathTest, StopsWithItsMessage) { ExpectRefused(GetParam(), KindFnImage); }

INSTANTIATE_TEST_SUITE_P(Table, MalformedFnImageDeathTest, testing::ValuesIn(FnCorruptions), CaseName);

// The sample world's heap image, its first generation's array arena now
// claiming 16 GiB at the end of the file.  Read from a file, it is refused
// as lying past the end; read in order from an input whose length is
// unknown, it would get a to-space and a card map of 16 GiB before the
// reader first seeks.
Bytes ImageClaimingAHugeArena()
{
    std::string path = TempPath("huge-arena");
    WriteSample(path, KindHeapImage);
    Bytes b = ReadFile(path);
    std::remove(path.c_str());
    ImageLayout l = ParseLayout(b);
    size_t e = ArenaEntry(l, 0, ArrayIndex);
    Set<uint64_t>(b, e + 8, RoundUp(b.size(), 4096));
    Set<uint64_t>(b, e + 16, uint64_t(1) << 40);
    Set<uint64_t>(b, e + 24, uint64_t(16) << 30);
    Set<uint64_t>(b, e + 32, uint64_t(16) << 30);
    return b;
}

// Writes b whole into the pipe or FIFO fd, whose room is grown to hold it.
void Fill(int fd, const Bytes& b)
{
    if (fcntl(fd, F_GETPIPE_SZ) < int(b.size())) {
        ASSERT_GE(fcntl(fd, F_SETPIPE_SZ, int(b.size())), int(b.size()));
    }
    ASSERT_EQ(write(fd, b.data(), b.size()), ssize_t(b.size()));
}

// The image on standard input, as `runtime @SMLload=/dev/stdin < pipe` has
// it, the pipe's end of writing closed.
std::string ThroughAPipe()
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    Fill(fds[1], ImageClaimingAHugeArena());
    close(fds[1]);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    return "/dev/stdin";
}

// The image in a FIFO, which this process holds open for writing too.
std::string ThroughAFifo()
{
    std::string path = TempPath("fifo");
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    int fd = open(path.c_str(), O_RDWR);
    EXPECT_GE(fd, 0) << path;
    Fill(fd, ImageClaimingAHugeArena());
    return path;
}

// A FIFO that no process has open, where an open for reading that waits
// for a writer would wait for ever.
std::string AFifoWithoutWriter()
{
    std::string path = TempPath("lonely-fifo");
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// A Unix socket that listens, by a name relative to the temporary
// directory, which a socket's address has room for however long that
// directory's path is.
std::string ASocket()
{
    EXPECT_EQ(chdir(testing::TempDir().c_str()), 0);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "socket");
    EXPECT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    EXPECT_EQ(listen(fd, 1), 0);
    return "socket";
}

struct OpenCase {
    const char* name;
    // The path to read (empty: the image linked in), made in the child
    // that reads it.
    std::function<std::string()> input;
    std::string message;
};

std::function<std::string()> Path(std::string path)
{
    return [path] { return path; };
}

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class UnopenableImageDeathTest : public testing::TestWithParam<OpenCase> {};

// A reader that waits (as an open of a FIFO without a writer would) is
// ended by SIGALRM after a minute, which fails the row.
TEST_P(UnopenableImageDeathTest, StopsWithItsMessage)
{
    EnsureCSymbols();
    HeapParams params = {0, -1, -1};
    const OpenCase& c = GetParam();
    EXPECT_EXIT(
        {
            alarm(60);
            std::string path = c.input();
            LimitAddressSpace(ReaderRoomB);
            ImportHeapImage(path.empty() ? nullptr : path.c_str(), &params);
        },
        testing::ExitedWithCode(1), c.message);
}

// An input that cannot seek is refused before anything is read, with the
// system's reason; a device that can seek is read as a file is.
const char* const SeekRefusal = "Fatal error -- unable to seek on heap image \"";
const char* const CannotSeek = "\" \\[Illegal seek\\]; an image is read from a file that can seek, not from a pipe or "
                               "FIFO\n$";

INSTANTIATE_TEST_SUITE_P(
    Table, UnopenableImageDeathTest,
    testing::Values(OpenCase{"Missing", Path("/nonexistent/talvo-image"),
                             "unable to open heap image \"/nonexistent/talvo-image\""},
                    OpenCase{"MissingWithSuffix", Path("/nonexistent/x.amd64-darwin"),
                             "unable to open heap image \"/nonexistent/x.amd64-darwin\""},
                    OpenCase{"NameTooLong", Path("/nonexistent/" + std::string(2000, 'n')), "unable to open heap image"},
                    OpenCase{"NothingLinkedIn", Path(""), "missing in-memory heap image"},
                    OpenCase{"Pipe", ThroughAPipe, std::string(SeekRefusal) + "/dev/stdin" + CannotSeek},
                    OpenCase{"Fifo", ThroughAFifo, std::string(SeekRefusal) + "[^\"\n]+/fifo" + CannotSeek},
                    OpenCase{"FifoWithoutWriter", AFifoWithoutWriter,
                             std::string(SeekRefusal) + "[^\"\n]+/lonely-fifo" + CannotSeek},
                    OpenCase{"Socket", ASocket, std::string(SeekRefusal) + "socket" + CannotSeek},
                    OpenCase{"SeekableDevice", Path("/dev/zero"), "incorrect byte order in heap image \"/dev/zero\""}),
    [](const testing::TestParamInfo<OpenCase>& p) { return std::string(p.param.name); });

}  // namespace
