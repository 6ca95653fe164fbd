// (number, name) pairs of system constants, and lists of them.
#include <cstring>

#include "gc.h"
#include "heap-alloc.h"
#include "ml-alloc.h"

static MLValue ConstPair(MLState* msp, int32_t number, const char* name, MLValue* root)
{
    MLValue s = MakeCString(msp, name, root);
    Word* pair = AllocSmall(msp, DescPair, 2);
    pair[0] = INT_CtoML(number);
    pair[1] = s;
    return PtrToML(pair);
}

MLValue ML_SysConst(MLState* msp, const SysConstTable* table, int number)
{
    for (int32_t i = 0; i < table->count; i++)
        if (table->consts[i].id == number) return ConstPair(msp, number, table->consts[i].name, nullptr);
    return ConstPair(msp, -1, "<UNKNOWN>", nullptr);
}

// The list is built from the last row; the part built so far is a root of
// every collection that makes room for the next row.
MLValue ML_SysConstList(MLState* msp, const SysConstTable* table)
{
    MLValue list = MLNil;
    for (int32_t i = table->count; i-- > 0;) {
        const SysConst& row = table->consts[i];
        uint64_t need = WordSzB * ((strlen(row.name) + 8) / 8) + 80;
        if (NeedGC(msp, need)) InvokeGCWithRoots(msp, 0, &list, nullptr);
        MLValue pair = ConstPair(msp, row.id, row.name, &list);
        Word* cell = AllocSmall(msp, DescPair, 2);
        cell[0] = pair;
        cell[1] = list;
        list = PtrToML(cell);
    }
    return list;
}
