// A collection that meets an object whose descriptor its space cannot hold
// stops the process with a message that names the object and the
// descriptor: the minor collection in the allocation space, the major and
// the blast collection in each arena.  The major collection prints both as
// pointers, the blast collection as words, which differ for a zero
// descriptor.
#include <gtest/gtest.h>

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
    const char* message;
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

}  // namespace
