// Network entries: SOME (name, aliases, address family, network number).
#include "ml-alloc.h"
#include "sock-util.h"

// Builds the entry from its lists up. NetDBString is the last step that may collect: it keeps
// aliases valid and leaves EntryTailB bytes free, so the unrooted values after it stay put.
MLValue _util_NetDB_mknetent(MLState* msp, const netent* n)
{
    if (n == nullptr) return MLNone;
    MLValue aliases = ML_CStringList(msp, n->n_aliases);
    MLValue name = NetDBString(msp, n->n_name, EntryTailB, &aliases, nullptr);
    MLValue family = ML_SysConst(msp, &_Sock_AddrFamily, n->n_addrtype);
    Word* net = AllocSmall(msp, DescBoxedWord, 1);
    net[0] = n->n_net;
    Word* entry = AllocSmall(msp, MakeDesc(4, TagRecord), 4);
    entry[0] = name;
    entry[1] = aliases;
    entry[2] = family;
    entry[3] = PtrToML(net);
    return MakeSome(msp, PtrToML(entry));
}
