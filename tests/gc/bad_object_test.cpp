// A collection that meets an object whose descriptor its space cannot hold
// stops the process with a message that names the object and the
// descriptor: the minor collection in the allocation space, the major and
// the blast collection in each arena.  The major collection prints both as
// pointers, the blast collection as words, which differ for a zero
// descriptor.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "blast.h"
#include "gc.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

enum class Collect { Minor, Major, Blast };

struct BadObjectCase {
    const char* name;
    MLValue (*make)(MLState*);
    bool inGen1;        // copied into generation 1 before its descriptor is broken
    Descriptor desc;    // written over the object's descriptor
    Collect collect;
    std::string message;  // a regular expression
};

MLValue Record(MLState* msp) { return MkTuple(msp, {MkInt(1), MkInt(2), MkInt(3)}); }
MLValue Word(MLState* msp) { return MkWord(msp, 7); }
MLValue Ref(MLState* msp) { return MkRef(msp, MkInt(1)); }

constexpr Descriptor BadTag = MakeDesc(1, 9);
constexpr Descriptor StrangeSpecial = MakeDesc(7, TagSpecial);

const BadObjectCase Cases[] = {
    {"MinorBadTag", Record, false, BadTag, Collect::Minor, "bad object tag 9, obj = 0x[0-9a-f]+, desc = 0xa6\n"},
    {"MinorStrangeSpecial", Ref, false, StrangeSpecial, Collect::Minor,
     "strange/unexpected special object @ 0x[0-9a-f]+; desc = 0x39a\n"},
    {"MajorRecordArena", Record, true, DescBoxedWord, Collect::Major,
     "bad record tag 4, obj = 0x[0-9a-f]+, desc = 0x92\n"},
    {"MajorStringArena", Word, true, 0, Collect::Major, "bad string tag 0, obj = 0x[0-9a-f]+, desc = \\(nil\\)\n"},
    {"MajorArrayArena", Ref, true, BadTag, Collect::Major, "bad array tag 9, obj = 0x[0-9a-f]+, desc = 0xa6\n"},
    {"MajorStrangeSpecial", Ref, true, StrangeSpecial, Collect::Major,
     "strange/unexpected special object @ 0x[0-9a-f]+; desc = 0x39a\n"},
    {"BlastStringArena", Word, true, 0, Collect::Blast, "bad string tag 0, obj = 0x[0-9a-f]+, desc = 0\n"},
    {"BlastArrayArena", Ref, true, DescBoxedWord, Collect::Blast, "bad array tag 4, obj = 0x[0-9a-f]+, desc = 0x92\n"},
    {"BlastRecordArena", Record, true, DescWeak, Collect::Blast, "bad record tag 6, obj = 0x[0-9a-f]+, desc = 0x11a\n"},
};

void BreakAndCollect(const BadObjectCase& c)
{
    TestHeap t(0, 5);
    MLState* msp = t.msp;
    msp->calleeSave[0] = c.make(msp);
    if (c.inGen1) InvokeGC(msp, 0);
    PtrOf(msp->calleeSave[0])[-1] = c.desc;
    switch (c.collect) {
    case Collect::Minor: InvokeGC(msp, 0); break;
    case Collect::Major: InvokeGC(msp, 1); break;
    case Collect::Blast: BlastOut(msp, msp->calleeSave[0]); break;
    }
}

TEST(BadObjectDeath, CollectionStopsAtADescriptorItsSpaceCannotHold)
{
    for (const BadObjectCase& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(BreakAndCollect(c), c.message);
    }
}

// The length field of a special object is 57 bits wide: one whose low 32
// bits are a kind but whose high bits are not 0 is no kind either.
constexpr uint64_t NoKindLengths[] = {
    (uint64_t(1) << 32) + SpecialWeak,
    uint64_t(1) << 32,
    (uint64_t(1) << 40) + SpecialPlain1,
    (uint64_t(1) << 56) + SpecialNulledWeak,
    7,
};

TEST(BadObjectDeath, CollectionStopsAtASpecialObjectOfNoKind)
{
    for (uint64_t len : NoKindLengths) {
        Descriptor d = MakeDesc(len, TagSpecial);
        char desc[32];
        snprintf(desc, sizeof desc, "desc = %#" PRIx64 "\n", d);
        const std::string strange = std::string("strange/unexpected special object @ 0x[0-9a-f]+; ") + desc;
        const BadObjectCase cases[] = {
            {"Minor", Ref, false, d, Collect::Minor, strange},
            {"Major", Ref, true, d, Collect::Major, strange},
            {"Blast", Ref, true, d, Collect::Blast, std::string("bad array tag 6, obj = 0x[0-9a-f]+, ") + desc},
        };
        for (const BadObjectCase& c : cases) {
            SCOPED_TRACE(c.name + (" length " + std::to_string(len)));
            EXPECT_DEATH(BreakAndCollect(c), c.message);
        }
    }
}

}  // namespace
