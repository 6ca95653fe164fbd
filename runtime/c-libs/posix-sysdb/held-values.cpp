/*
 * Makes heap room for values built one after another, passing the held slots as roots so that a
 * collection keeps them alive.
 */
#include "held-values.h"

#include <cstring>

#include "cfun-values.h"
#include "gc.h"
#include "heap-alloc.h"
#include "ml-alloc.h"

static_assert(HeldValues::Max == 4, "EnsureRoom and HeldCString name every slot");

void EnsureRoom(MLState* msp, uint64_t bytes, HeldValues* held)
{
    if (NeedGC(msp, bytes))
        InvokeGCWithRoots(msp, 0, &held->v[0], &held->v[1], &held->v[2], &held->v[3], nullptr);
}

MLValue HeldCString(MLState* msp, const char* s, HeldValues* held)
{
    // Rounds up with the terminating NUL counted: with 8-byte words, 7 characters take 1 word and
    // 8 take 2.
    size_t words = (strlen(s) + 8) / WordSzB;
    if (words <= SmallObjMaxWords) {
        EnsureRoom(msp, ObjBytes(words) + ObjBytes(2), held);
        return ML_CString(msp, s);
    }
    // The record and the string's header are made at the allocation pointer.
    EnsureRoom(msp, ObjBytes(HeldValues::Max) + ObjBytes(2), held);
    MLValue* v = held->v;
    MLValue rec = MakeTuple(msp, {v[0], v[1], v[2], v[3]});
    MLValue str = MakeCString(msp, s, &rec);
    // A collection may have moved the values, so the slots are refilled from the record, the one
    // root that was passed along.
    for (int i = 0; i < HeldValues::Max; i++) v[i] = RecSel(rec, size_t(i));
    return str;
}
