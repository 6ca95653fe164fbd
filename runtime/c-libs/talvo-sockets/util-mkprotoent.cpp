// Protocol entries: SOME (name, aliases, protocol number), for both
// protocol look-ups.
#include "ml-alloc.h"
#include "sock-util.h"

MLValue _util_NetDB_mkprotoent(MLState* msp, const protoent* p)
{
    if (p == nullptr) return MLNone;
    MLValue aliases = ML_CStringList(msp, p->p_aliases);
    MLValue name = NetDBString(msp, p->p_name, EntryTailB, &aliases, nullptr);
    Word* entry = AllocSmall(msp, MakeDesc(3, TagRecord), 3);
    entry[0] = name;
    entry[1] = aliases;
    entry[2] = INT_CtoML(p->p_proto);
    return MakeSome(msp, PtrToML(entry));
}
