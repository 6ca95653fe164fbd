#include "mutator.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "gc.h"
#include "heap.h"
#include "ml-state.h"
#include "ml-values.h"

void StoreWithBarrier(MLState* msp, Word* slot, MLValue v)
{
    Word* cell = msp->allocPtr;
    cell[0] = PtrToML(slot);
    cell[1] = msp->storePtr;
    msp->allocPtr = cell + 2;
    msp->storePtr = PtrToML(cell);
    *slot = v;
}

namespace {

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Mix(uint64_t x)
    {
        for (int i = 0; i < 8; i++) {
            h ^= (x >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void Bytes(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; i++) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
};

}  // namespace

uint64_t Fingerprint(MLValue root)
{
    Hasher hs;
    std::unordered_map<MLValue, uint64_t> seen;
    std::vector<MLValue> stack = {root};
    while (!stack.empty()) {
        MLValue v = stack.back();
        stack.pop_back();
        if (!IsBoxed(v)) {
            hs.Mix(1);
            hs.Mix(v);
            continue;
        }
        AidT id = AddrToAid(v);
        if (id == AidUnmapped) {
            hs.Mix(2);
            hs.Mix(v);
            continue;
        }
        auto it = seen.find(v);
        if (it != seen.end()) {
            hs.Mix(3);
            hs.Mix(it->second);
            continue;
        }
        seen.emplace(v, seen.size());
        if (AidKind(id) == BigObjKind) {
            BigObjDesc* d = AddrToBigObjDesc(v);
            hs.Mix(4);
            hs.Bytes(d->obj, d->sizeB);
            hs.Mix(v - PtrToML(d->obj));
            continue;
        }
        Descriptor d = AidKind(id) == PairKind ? DescPair : ObjDesc(v);
        hs.Mix(d);
        Word* p = PtrOf(v);
        switch (GetDescTag(d)) {
        case TagRecord:
        case TagArrayData:
            for (size_t i = GetDescLen(d); i-- > 0;) stack.push_back(p[i]);
            break;
        case TagVectorHeader:
        case TagArrayHeader:
            hs.Mix(p[1]);
            stack.push_back(p[0]);
            break;
        case TagRaw:
        case TagRaw64:
            hs.Bytes(p, GetDescLen(d) * WordSzB);
            break;
        case TagSpecial:
            if (d != DescWeak && d != DescNulledWeak) stack.push_back(p[0]);
            break;
        default:
            break;
        }
    }
    return hs.h;
}

bool CollectUntilGen(MLState* msp, MLValue* root, int gen, int level)
{
    // A register of the ML state is a root already; a root must not be given
    // twice, or the major collection would copy its object twice.
    bool isRegister = reinterpret_cast<char*>(root) >= reinterpret_cast<char*>(msp) &&
                      reinterpret_cast<char*>(root) < reinterpret_cast<char*>(msp + 1);
    for (int i = 0; i < 64; i++) {
        if (isRegister) InvokeGC(msp, level);
        else InvokeGCWithRoots(msp, level, root, nullptr);
        if (GetObjGen(*root) >= gen) return true;
    }
    return false;
}
