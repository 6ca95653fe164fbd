// Card maps of the array arenas: one byte per 256 bytes of the to-space,
// the youngest generation that a word of the card may reference, clean
// (0xff) when none younger than the card's own.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "gc-internal.h"
#include "messages.h"

void NewDirtyVector(GenDesc* gen)
{
    ArenaDesc* a = gen->arena[ArrayIndex];
    uint64_t n = a->tospSizeB >> CardShift;
    uint64_t need = offsetof(DirtyVector, cards) + ((n + 7) & ~uint64_t(7));
    if (gen->dirty == nullptr || uint64_t(gen->dirty->mapSzB) < need) {
        free(gen->dirty);
        gen->dirty = static_cast<DirtyVector*>(malloc(need));
        if (gen->dirty == nullptr) Die("unable to allocate card map for generation %d", gen->genNum);
        gen->dirty->mapSzB = int32_t(need);
    }
    gen->dirty->baseAddr = a->tospBase;
    gen->dirty->numCards = n;
    memset(gen->dirty->cards, CardClean, gen->dirty->mapSzB - offsetof(DirtyVector, cards));
}
