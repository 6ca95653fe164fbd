// Service entries: SOME (name, aliases, port in host byte order, protocol).
#include <netinet/in.h>

#include "ml-alloc.h"
#include "sock-util.h"

// Makes two strings in turn. The protocol reserves no tail room, because the call for the name
// checks space again, with aliases and proto both as roots, and reserves it for the record.
MLValue _util_NetDB_mkservent(MLState* msp, const servent* s)
{
    if (s == nullptr) return MLNone;
    MLValue aliases = ML_CStringList(msp, s->s_aliases);
    MLValue proto = NetDBString(msp, s->s_proto, 0, &aliases, nullptr);
    MLValue name = NetDBString(msp, s->s_name, EntryTailB, &aliases, &proto);
    Word* entry = AllocSmall(msp, MakeDesc(4, TagRecord), 4);
    entry[0] = name;
    entry[1] = aliases;
    entry[2] = INT_CtoML(ntohs(uint16_t(s->s_port)));
    entry[3] = proto;
    return MakeSome(msp, PtrToML(entry));
}
