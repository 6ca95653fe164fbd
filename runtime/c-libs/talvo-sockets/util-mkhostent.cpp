// Host entries: SOME (name, aliases, address family, addresses), the
// addresses in the system's order.
#include <cstring>

#include "gc.h"
#include "ml-alloc.h"
#include "sock-util.h"

MLValue _util_NetDB_mkhostent(MLState* msp, const hostent* h)
{
    if (h == nullptr) return MLNone;
    MLValue aliases = ML_CStringList(msp, h->h_aliases);
    // Built from the last address back.  An address is 4 or 16 bytes, a
    // string at the allocation pointer that never collects by itself.
    size_t len = size_t(h->h_length);
    uint64_t addrB = ObjBytes((len + 8) / 8) + ObjBytes(2) + ObjBytes(2);
    size_t count = 0;
    while (h->h_addr_list[count] != nullptr) count++;
    MLValue addrs = MLNil;
    for (size_t i = count; i-- > 0;) {
        if (NeedGC(msp, addrB)) InvokeGCWithRoots(msp, 0, &aliases, &addrs, nullptr);
        MLValue addr = ML_AllocString(msp, len);
        memcpy(StringChars(addr), h->h_addr_list[i], len);
        addrs = MakePair(msp, addr, addrs);
    }
    MLValue name = NetDBString(msp, h->h_name, EntryTailB, &aliases, &addrs);
    MLValue family = ML_SysConst(msp, &_Sock_AddrFamily, h->h_addrtype);
    Word* entry = AllocSmall(msp, MakeDesc(4, TagRecord), 4);
    entry[0] = name;
    entry[1] = aliases;
    entry[2] = family;
    entry[3] = addrs;
    return MakeSome(msp, PtrToML(entry));
}
