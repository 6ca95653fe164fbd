// The strings of network-database entries, made while the entry's other
// values stay valid.
//
// An entry is built from its lists up: the alias list first (ML_CStringList
// keeps its own roots), then whatever else the builder holds, then the
// strings.  Each string may need a collection before it (when the
// allocation space lacks room) or inside it (a string of more than 4095
// characters goes to generation 1); the values held so far are roots of
// both.
#include <cstring>

#include "gc.h"
#include "heap.h"
#include "sock-util.h"

namespace {

// Bytes a string of len characters takes at the allocation pointer: its
// data unless that goes to generation 1, and its header.
uint64_t StringRoomB(size_t len)
{
    size_t words = (len + 8) / 8;
    return (words <= SmallObjMaxWords ? ObjBytes(words) : 0) + ObjBytes(2);
}

}  // namespace

MLValue NetDBString(MLState* msp, const char* s, uint64_t thenB, MLValue* held1, MLValue* held2)
{
    MLValue none1 = MLUnit, none2 = MLUnit;
    if (held1 == nullptr) held1 = &none1;
    if (held2 == nullptr) held2 = &none2;
    if (NeedGC(msp, StringRoomB(s == nullptr ? 0 : strlen(s)) + ObjBytes(2) + thenB))
        InvokeGCWithRoots(msp, 0, held1, held2, nullptr);
    // MakeCString takes one root: the held values ride in a pair.
    MLValue held = MakePair(msp, *held1, *held2);
    MLValue str = MakeCString(msp, s, &held);
    *held1 = RecSel(held, 0);
    *held2 = RecSel(held, 1);
    return str;
}
