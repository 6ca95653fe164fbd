// Collection entry points: gather the roots, run a minor collection, and a
// major one when asked or when generation 1 lacks room for the next
// allocation space's worth of survivors.
//
// Afterwards the allocation space is empty and the limit pointer lies
// AllocSlopSzB below its end.  Code objects never move, so a code address
// in the link register or the program counter only has to keep its object
// alive: the major collection gets, beside the registers themselves, their
// values rounded down to a word when they lie on a big-object page (a
// return address need not be word-aligned).
#include <cstdarg>

#include "gc-internal.h"
#include "gc-signal.h"
#include "gc.h"
#include "messages.h"
#include "ml-globals.h"

namespace {

struct RootTable {
    MLValue* slot[MaxRoots];
    int n = 0;
    MLValue codeRoots[2];

    void Add(MLValue* r)
    {
        if (n >= MaxRoots - 1) Die("too many roots for a collection");
        slot[n++] = r;
        slot[n] = nullptr;
    }
    void AddCRoots()
    {
        for (int i = 0; i < NumCRoots; i++) Add(CRoots[i]);
    }
    void AddValueRegisters(MLState* msp)
    {
        ForEachValueRegister(msp, [this](MLValue* r) { Add(r); });
    }
    void AddCodeRoot(int i, MLValue w)
    {
        MLValue aligned = w & ~uint64_t(WordSzB - 1);
        if (w == MLUnit || AidKind(AddrToAid(aligned)) != BigObjKind || aligned == w) return;
        codeRoots[i] = aligned;
        Add(&codeRoots[i]);
    }
    void AddCodeRoots(MLState* msp)
    {
        AddCodeRoot(0, msp->linkReg);
        AddCodeRoot(1, msp->pc);
    }
};

bool Gen1LacksRoom(const HeapDesc* heap)
{
    for (int k = 0; k < NumArenas; k++) {
        const ArenaDesc* a = GenOf(heap, 1)->arena[k];
        if (ArenaHasTosp(a) && ArenaFreeB(a) < heap->allocSzB) return true;
    }
    return false;
}

void ResetAllocSpace(MLState* msp)
{
    HeapDesc* heap = msp->heap;
    msp->allocPtr = heap->allocBase;
    msp->limitPtr = AllocLimit(heap);
}

// The minor collection has run over the table; returns the level used.
int FinishGC(MLState* msp, RootTable& roots, int level, bool withRoots)
{
    if (level == 0 && Gen1LacksRoom(msp->heap)) level = 1;
    if (level > 0) {
        SetProfIndex(ProfMajorGC);
        if (withRoots) roots.Add(&msp->linkReg);
        roots.Add(&msp->pc);
        roots.AddCodeRoots(msp);
        MajorGC(msp, roots.slot, level);
    }
    ResetAllocSpace(msp);
    GCSignal(msp->vproc, level);
    SetProfIndex(ProfRuntime);
    return level;
}

}  // namespace

void InvokeGC(MLState* msp, int level)
{
    SetProfIndex(ProfMinorGC);
    RootTable roots;
    roots.AddCRoots();
    roots.Add(&msp->linkReg);
    roots.AddValueRegisters(msp);
    MinorGC(msp, roots.slot);
    FinishGC(msp, roots, level, false);
}

void InvokeGCWithRoots(MLState* msp, int level, ...)
{
    SetProfIndex(ProfMinorGC);
    RootTable roots;
    va_list ap;
    va_start(ap, level);
    int extra = 0;
    for (MLValue* r = va_arg(ap, MLValue*); r != nullptr; r = va_arg(ap, MLValue*)) {
        if (++extra > MaxExtraRoots) Die("InvokeGCWithRoots: more than %d extra roots", MaxExtraRoots);
        roots.Add(r);
    }
    va_end(ap);
    roots.AddCRoots();
    roots.AddValueRegisters(msp);
    MinorGC(msp, roots.slot);
    FinishGC(msp, roots, level, true);
}
