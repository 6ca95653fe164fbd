// The writer's big-object region records claim address ranges, up to a
// tebibyte each; what the reader spends on them must follow what the image
// holds (its code objects' headers and pages), not what the records claim.
// Each image below is one that the writer produced, with region records
// added, widened or moved, read with the address space bounded as in the
// malformed-image tests: far below the page-map tables and page maps that
// one claimed tebibyte would take.  It loads with every root as written,
// also after the collections that follow a load (CollectAfterALoad), or
// stops with the reader's own message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "gc.h"
#include "heap.h"
#include "image-format.h"
#include "image-test-util.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "runtime-globals.h"
#include "test-heap.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Regions = std::vector<BigObjRegionInfo>;

constexpr uint64_t TiB = uint64_t(1) << 40;
constexpr uint64_t RegionUnitB = uint64_t(256) << 10;

Regions RegionsOf(const Bytes& b, const ImageLayout& l)
{
    Regions rs(l.numRegions);
    for (uint32_t i = 0; i < l.numRegions; i++)
        rs[i] = Get<BigObjRegionInfo>(b, l.regions + i * sizeof(BigObjRegionInfo));
    return rs;
}

// Replaces the region records by rs; the sections after them move, and so
// do the offsets that the arena table gives.
void SetRegions(Bytes& b, const ImageLayout& l, const Regions& rs)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rs.data());
    b.erase(b.begin() + long(l.regions), b.begin() + long(l.arenaTable));
    b.insert(b.begin() + long(l.regions), bytes, bytes + rs.size() * sizeof(BigObjRegionInfo));
    Set<uint32_t>(b, l.heapHeader + 16, uint32_t(rs.size()));
    uint64_t delta = (rs.size() - l.numRegions) * sizeof(BigObjRegionInfo);
    size_t table = l.regions + rs.size() * sizeof(BigObjRegionInfo);
    // The offset fields of the four ArenaInfo and of the BigObjArenaInfo.
    for (uint32_t g = 0; g < l.numGens; g++)
        for (size_t e = 0; e < 5; e++) {
            size_t at = table + g * sizeof(GenImageInfo) + e * sizeof(ArenaInfo) + 8;
            Set<uint64_t>(b, at, Get<uint64_t>(b, at) + delta);
        }
}

bool Overlap(const BigObjRegionInfo& a, const BigObjRegionInfo& b)
{
    return a.base < b.base + b.sizeB && b.base < a.base + a.sizeB;
}

// Up to n records of a tebibyte at bases of their own, beside the writer's.
Regions TebibytesOfTheirOwn(const Regions& writers, size_t n)
{
    Regions rs;
    for (uint64_t i = 0; i < 255 && rs.size() < n; i++) {
        BigObjRegionInfo r = {i * TiB, TiB};
        if (std::none_of(writers.begin(), writers.end(), [&](const BigObjRegionInfo& w) { return Overlap(r, w); }))
            rs.push_back(r);
    }
    return rs;
}

// n records of 256 KiB, one after another from 16 TiB, beside the writer's.
Regions ManySmallRegions(const Regions& writers, size_t n)
{
    BigObjRegionInfo all = {uint64_t(16) * TiB, n * RegionUnitB};
    EXPECT_TRUE(std::none_of(writers.begin(), writers.end(), [&](const BigObjRegionInfo& w) { return Overlap(all, w); }));
    Regions rs(n);
    for (size_t i = 0; i < n; i++)
        rs[i] = {all.base + i * RegionUnitB, RegionUnitB};
    return rs;
}

void AddRegions(Bytes& b, const ImageLayout& l, const Regions& more)
{
    Regions rs = RegionsOf(b, l);
    rs.insert(rs.end(), more.begin(), more.end());
    SetRegions(b, l, rs);
}

// n records of a tebibyte, each step bytes above the one before.
Regions OverlappingTebibytes(size_t n, uint64_t step)
{
    Regions rs;
    for (size_t i = 0; i < n; i++)
        rs.push_back({TiB + i * step, TiB});
    return rs;
}

uint64_t CodeAddr(const Bytes& b, size_t header) { return Get<uint64_t>(b, header + 8); }
uint64_t CodeEnd(const Bytes& b, size_t header)
{
    return CodeAddr(b, header) + (Get<uint64_t>(b, header + 16) + 1023) / 1024 * 1024;
}

// The record of the region that holds the first code object now claims a
// tebibyte that ends where the region ends, so that its objects lie nearly
// a tebibyte above its first page; the other records that the claim would
// overlap are left out.
void WidenCodeRegion(Bytes& b, const ImageLayout& l)
{
    uint64_t code = CodeAddr(b, CodeHeaders(b, l).at(0));
    Regions kept;
    BigObjRegionInfo wide = {};
    for (const BigObjRegionInfo& r : RegionsOf(b, l))
        if (code - r.base < r.sizeB) {
            ASSERT_GE(r.base + r.sizeB, TiB) << "the region ends below a tebibyte";
            wide = {r.base + r.sizeB - TiB, TiB};
        }
    ASSERT_NE(wide.sizeB, 0u) << "no region holds the first code object";
    for (const BigObjRegionInfo& r : RegionsOf(b, l))
        if (!Overlap(r, wide))
            kept.push_back(r);
    kept.push_back(wide);
    SetRegions(b, l, kept);
}

// The old base of the first arena that holds data.
uint64_t FirstArenaBase(const Bytes& b, const ImageLayout& l)
{
    for (uint32_t g = 0; g < l.numGens; g++)
        for (size_t k = 0; k < 4; k++) {
            size_t e = l.arenaTable + g * sizeof(GenImageInfo) + k * sizeof(ArenaInfo);
            if (Get<uint64_t>(b, e + 24) > 0)
                return Get<uint64_t>(b, e + 16);
        }
    ADD_FAILURE() << "no arena with data";
    return 0;
}

// ---- the worlds written ----

constexpr int NumCodePointers = 10000;

// Code objects of two generations in one region, a vector of pointers into
// their middles, and a region of its own that held a code object which the
// export's collections freed: the writer lists it, empty.
void BuildCodePointerWorld(MLState* msp)
{
    // The C-held roots may still name an earlier test's heap; this world
    // collects before it is complete.
    _PervStruct.word = RunTimeCompUnit = _MLSignalHandler.word = MLUnit;
    msp->calleeSave[0] = MkCode(msp, 3000, "<older>", 0xc3);
    ASSERT_TRUE(CollectUntilGen(msp, &msp->calleeSave[0], 3, MaxNumGens));
    msp->calleeSave[1] = MkCode(msp, 700, "<younger>", 0x90);
    MkCode(msp, 600 << 10, "<dropped>", 0xcc);
    std::vector<MLValue> ptrs;
    for (int i = 0; i < NumCodePointers; i++)
        ptrs.push_back(msp->calleeSave[i % 2] + 8 * uint64_t(i % 64));
    if (NeedGC(msp, (ptrs.size() + 8) * WordSzB))
        InvokeGC(msp, 0);
    msp->argReg = MkVector(msp, ptrs);
    ResumeByReturning(msp);
}

constexpr int NumFarCodeObjects = 8000;

// Many small code objects, each named by a vector.
void BuildManyCodeObjectsWorld(MLState* msp)
{
    _PervStruct.word = RunTimeCompUnit = _MLSignalHandler.word = MLUnit;
    std::vector<MLValue> code;
    for (int i = 0; i < NumFarCodeObjects; i++)
        code.push_back(MkCode(msp, 100, "<far>", 0xc3));
    if (NeedGC(msp, (code.size() + 8) * WordSzB))
        InvokeGC(msp, 0);
    msp->argReg = MkVector(msp, code);
    ResumeByReturning(msp);
}

// Each code object now lies in a region of its own, 4 GiB from the next,
// and every word of the arenas that named one names it where it now lies.
void SpreadCodeObjects(Bytes& b, const ImageLayout& old)
{
    size_t n = CodeHeaders(b, old).size();
    Regions rs;
    for (size_t i = 0; i < n; i++)
        rs.push_back({TiB + (uint64_t(i) << 32), RegionUnitB});
    SetRegions(b, old, rs);
    ImageLayout l = ParseLayout(b);
    std::map<uint64_t, uint64_t> moved;
    std::vector<size_t> headers = CodeHeaders(b, l);
    for (size_t i = 0; i < headers.size(); i++) {
        moved[CodeAddr(b, headers[i])] = rs[i].base + 1024;
        Set<uint64_t>(b, headers[i] + 8, rs[i].base + 1024);
    }
    for (uint32_t g = 0; g < l.numGens; g++)
        for (size_t k : {0, 1, 3}) {
            size_t e = l.arenaTable + g * sizeof(GenImageInfo) + k * sizeof(ArenaInfo);
            uint64_t off = Get<uint64_t>(b, e + 8), size = Get<uint64_t>(b, e + 24);
            for (uint64_t at = off; at < off + size; at += 8)
                if (auto it = moved.find(Get<uint64_t>(b, at)); it != moved.end())
                    Set<uint64_t>(b, at, it->second);
        }
}

// ---- the cases ----

struct RegionCase {
    const char* name;
    void (*build)(MLState*);
    ImageEdit edit;
    std::string message;    // a regular expression; empty: the image loads
};

const char* const Overlaps = "big-object region [0-9]+ \\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) overlaps region [0-9]+ "
                             "\\[0x[0-9a-f]+, \\+0x[0-9a-f]+\\) in heap image";
const char* const NoPlace = "code object @ 0x[0-9a-f]+ of heap image .* has no place in its big-object regions";

const RegionCase Cases[] = {
    {"TebibyteRegionsOfTheirOwn", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) { AddRegions(b, l, TebibytesOfTheirOwn(RegionsOf(b, l), 254)); }, ""},
    {"TebibyteRegionsThenTheEnd", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) {
         AddRegions(b, l, TebibytesOfTheirOwn(RegionsOf(b, l), 254));
         b.resize(ParseLayout(b).arenaTable);
     },
     "failure to read arena info"},
    // 2^22 + 1 records, 64 MiB: their entries take 96 MiB, where a vector
    // that doubles would hold 96 and 192 MiB at once, past the bound.
    {"FourMillionRegionRecords", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) { AddRegions(b, l, ManySmallRegions(RegionsOf(b, l), (size_t(1) << 22) + 1)); },
     ""},
    {"EmptyTebibyteRegion", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) { AddRegions(b, l, TebibytesOfTheirOwn(RegionsOf(b, l), 1)); }, ""},
    {"OverlappingTebibyteRegions", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) { AddRegions(b, l, OverlappingTebibytes(20000, RegionUnitB)); }, Overlaps},
    {"TebibyteRegionsAtOneBase", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) { AddRegions(b, l, OverlappingTebibytes(2000, 0)); }, Overlaps},
    {"RegionAcrossTheWritersFirst", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) {
         BigObjRegionInfo r = RegionsOf(b, l).at(0);
         AddRegions(b, l, {{r.base - RegionUnitB, 2 * RegionUnitB}});
     },
     Overlaps},
    {"CodePointersAsWritten", BuildCodePointerWorld, [](Bytes&, const ImageLayout&) {}, ""},
    {"CodePointersIntoATebibyteRegion", BuildCodePointerWorld,
     [](Bytes& b, const ImageLayout& l) {
         std::vector<size_t> h = CodeHeaders(b, l);
         ASSERT_EQ(h.size(), 2u);
         ASSERT_NE(Get<uint32_t>(b, h[0]), Get<uint32_t>(b, h[1])) << "the code objects' generations";
         Regions rs = RegionsOf(b, l);
         ASSERT_TRUE(std::any_of(rs.begin(), rs.end(), [&](const BigObjRegionInfo& r) {
             return std::none_of(h.begin(), h.end(), [&](size_t at) { return CodeAddr(b, at) - r.base < r.sizeB; });
         })) << "the writer lists an empty region";
         WidenCodeRegion(b, l);
     },
     ""},
    {"CodeObjectsOverlapInATebibyteRegion", BuildCodePointerWorld,
     [](Bytes& b, const ImageLayout& l) {
         std::vector<size_t> h = CodeHeaders(b, l);
         Set<uint64_t>(b, h.at(1) + 8, CodeAddr(b, h.at(0)));
         WidenCodeRegion(b, l);
     },
     NoPlace},
    {"CodeObjectOnAnArenaPage", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) {
         // The first page of an arena with data, in a region that claims it.
         uint64_t page = FirstArenaBase(b, l) & ~(RegionUnitB - 1);
         Set<uint64_t>(b, CodeHeaders(b, l).at(0) + 8, page + 1024);
         AddRegions(b, l, {{page, RegionUnitB}});
     },
     NoPlace},
    {"CodeObjectsInRegionsFarApart", BuildManyCodeObjectsWorld, SpreadCodeObjects, ""},
    {"PointerPastTheLastCodeObject", BuildSampleWorld,
     [](Bytes& b, const ImageLayout& l) {
         uint64_t end = 0;
         for (size_t h : CodeHeaders(b, l))
             end = std::max(end, CodeEnd(b, h));
         Set<uint64_t>(b, l.vproc + 8, end);
     },
     "unable to map big-object @ 0x[0-9a-f]+; index = 0x[0-9a-f]+, id = 0xe800 in heap image \"[^\"]+\"\n"},
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

class RegionRecordsDeathTest : public testing::TestWithParam<RegionCase> {};

TEST_P(RegionRecordsDeathTest, CostWhatTheImageHolds)
{
    EnsureCSymbols();
    const RegionCase& c = GetParam();
    std::vector<uint64_t> roots;
    std::string path = EditedImage(c.build, c.edit, &roots);
    ExpectReadAs(path, c.message, [&roots](MLState* msp) { return RootFingerprints(msp) == roots; });
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, RegionRecordsDeathTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<RegionCase>& p) { return std::string(p.param.name); });

}  // namespace
