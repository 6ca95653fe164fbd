// The literal machine's roots, its bounded view of the program and its
// stack.
#include "literal-machine.h"

#include "gc.h"
#include "heap-alloc.h"
#include "messages.h"

void LitCollect(LitMachine* m)
{
    InvokeGCWithRoots(m->msp, 0, &m->code, &m->stack, &m->saves, nullptr);
}

const uint8_t* LitTake(const LitMachine* m, uint64_t* pos, uint64_t n, uint64_t instrPos)
{
    if (*pos > m->length || n > m->length - *pos)
        Die("%s: program of %llu bytes ends inside the instruction @ %llu", m->name,
            (unsigned long long)m->length, (unsigned long long)instrPos);
    const uint8_t* p = LitCode(m) + *pos;
    *pos += n;
    return p;
}

uint64_t LitTakeItems(const LitMachine* m, uint64_t* pos, uint64_t n, uint64_t itemBytes, uint64_t instrPos)
{
    uint64_t at = *pos;
    uint64_t left = *pos <= m->length ? m->length - *pos : 0;
    // Compared by division, so that no count can overflow the product.
    LitTake(m, pos, n <= left / itemBytes ? n * itemBytes : left + 1, instrPos);
    return at;
}

uint64_t ReadBigEndian(const uint8_t* p, int nbytes)
{
    uint64_t v = 0;
    for (int i = 0; i < nbytes; i++) v = (v << 8) | p[i];
    return v;
}

void LitNeedValues(const LitMachine* m, uint64_t n, uint64_t instrPos)
{
    if (n > m->depth)
        Die("%s: instruction @ %llu takes %llu values, but the stack holds %llu", m->name,
            (unsigned long long)instrPos, (unsigned long long)n, (unsigned long long)m->depth);
}

// No room check: every instruction's estimate covers its cell.
void LitPush(LitMachine* m, MLValue v)
{
    Word* cell = AllocSmall(m->msp, DescPair, 2);
    cell[0] = v;
    cell[1] = m->stack;
    m->stack = PtrToML(cell);
    m->depth++;
}

MLValue LitPop(LitMachine* m)
{
    MLValue v = RecSel(m->stack, 0);
    m->stack = RecSel(m->stack, 1);
    m->depth--;
    return v;
}
