// The page map: a two-level table of 16-bit arena ids over 256 KiB pages.
// Every level-1 entry is always a valid level-2 table: ranges with no heap
// page share UnmappedL2, which holds AidUnmapped everywhere and is never
// written by MarkRegion, so a lookup needs no test.  A level-2 table, once
// made, lives as long as its level-1 table.
#include <cstdlib>

#include "heap.h"
#include "messages.h"

Bibop BIBOP = nullptr;
static BibopL2 UnmappedL2Table;
BibopL2* UnmappedL2 = &UnmappedL2Table;

static void FillL2(BibopL2* t, size_t from, size_t to, AidT id)
{
    for (size_t j = from; j < to; j++) t->page[j] = id;
}

Bibop InitBibop()
{
    FillL2(UnmappedL2, 0, BibopL2Size, AidUnmapped);
    UnmappedL2->count = 0;
    Bibop table = static_cast<Bibop>(malloc(BibopL1Size * sizeof(BibopL2*)));
    if (table == nullptr) Die("InitBibop: unable to allocate Bibop");
    for (size_t i = 0; i < BibopL1Size; i++) table[i] = UnmappedL2;
    return table;
}

void FreeBibop(Bibop table)
{
    for (size_t i = 0; i < BibopL1Size; i++)
        if (table[i] != UnmappedL2) free(table[i]);
    free(table);
}

static BibopL2* NewL2()
{
    BibopL2* t = static_cast<BibopL2*>(malloc(sizeof(BibopL2)));
    if (t == nullptr) Die("MarkRegion: unable to allocate page-map table");
    FillL2(t, 0, BibopL2Size, AidUnmapped);
    t->count = 0;
    return t;
}

// Marks the pages [from, to) of the level-2 table table[i].
static void MarkL2(Bibop table, size_t i, size_t from, size_t to, AidT id)
{
    if (id == AidUnmapped) {
        if (table[i] == UnmappedL2) return;
        BibopL2* t = table[i];
        for (size_t j = from; j < to; j++)
            if (t->page[j] != AidUnmapped) { t->page[j] = AidUnmapped; t->count--; }
        return;
    }
    if (table[i] == UnmappedL2) table[i] = NewL2();
    BibopL2* t = table[i];
    for (size_t j = from; j < to; j++) {
        if (t->page[j] == AidUnmapped) t->count++;
        t->page[j] = id;
    }
}

void MarkRegion(Bibop table, const void* base, uint64_t sizeB, AidT id)
{
    uint64_t first = reinterpret_cast<uint64_t>(base) >> BibopPageShift;
    uint64_t end = first + (sizeB >> BibopPageShift);
    const uint64_t l2Bits = BibopL1Shift - BibopPageShift;
    while (first < end) {
        size_t i = first >> l2Bits;
        size_t from = first & (BibopL2Size - 1);
        uint64_t l2End = (uint64_t(i) + 1) << l2Bits;
        size_t to = end < l2End ? size_t(end & (BibopL2Size - 1)) : BibopL2Size;
        MarkL2(table, i, from, to, id);
        first = end < l2End ? end : l2End;
    }
}
