// The two scans that every copying collection of the heap shares: the
// Cheney sweep of an arena and the rescan of an older generation's cards.
// Each collection supplies its own forwarding step.
#pragma once

#include "gc-internal.h"

// ---- the sweep ----

// The scan pointer of an arena is its sweepNextw: the words below it have
// been scanned, those from it up to nextw are copies still to scan.
// Hands each of them to scan(p), reading nextw again after each, because
// scanning copies objects into the arena (the objects of a chain are
// copied one by one, each as the scan reaches its predecessor); then
// sweepNextw := nextw.  True when there was anything to scan.
template <typename ScanWord>
[[gnu::always_inline]] inline bool SweepArena(ArenaDesc* a, ScanWord scan)
{
    Word* p = a->sweepNextw;
    if (p == a->nextw) return false;
    for (; p < a->nextw; p++) scan(p);
    a->sweepNextw = p;
    return true;
}

// Runs sweep passes until a pass finds nothing to scan: a pass that copies
// into an arena it has already swept leaves work for the next one.  pass()
// returns whether it scanned anything.
template <typename Pass>
void SweepUntilDone(Pass pass)
{
    while (pass()) {
    }
}

// ---- cards of the generations not collected ----

constexpr size_t CardWords = (size_t(1) << CardShift) / WordSzB;

// Rescans the cards of generation gen, older than every collected
// generation 1..maxGen, whose value names a collected generation, up to
// the array arena's sweepNextw (what lies above is swept anyway).
// forward(p) forwards the word at p when it points into a collected space
// and returns the generation it refers to afterwards, above MaxNumGens
// when none.  Afterwards a card names the youngest generation its words
// reference when that is younger than gen; a card of generation maxGen + 1
// that references none is clean; any other card keeps its value, because
// it may still reference a generation between maxGen + 1 and gen, whose
// words this scan does not examine.
template <typename Forward>
void ScanCards(GenDesc* gen, int maxGen, Forward forward)
{
    int g = gen->genNum;
    ArenaDesc* a = gen->arena[ArrayIndex];
    DirtyVector* dv = gen->dirty;
    if (!ArenaHasTosp(a) || dv == nullptr) return;
    Word* top = a->sweepNextw;
    for (uint64_t c = 0; c < dv->numCards; c++) {
        if (dv->cards[c] > maxGen) continue;
        Word* p = dv->baseAddr + c * CardWords;
        Word* end = p + CardWords < top ? p + CardWords : top;
        int t = g;
        for (; p < end; p++) {
            int r = forward(p);
            if (r < t) t = r;
        }
        if (t < g) dv->cards[c] = uint8_t(t);
        else if (g == maxGen + 1) dv->cards[c] = CardClean;
    }
}
