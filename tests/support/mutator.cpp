/*
 * Stores into ML heap slots through a store list, hashes the graph reachable from a value, and
 * collects until a root has aged enough. Both hashes come from one depth-first walk: Fingerprint
 * takes its result as it is, while ShapeOf has the walk set weak pointers aside and then describes
 * each by a further walk, recursively. ShapeChange compares two such descriptions, taken before
 * and after a collection, and words the first difference.
 */
#include "mutator.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc.h"
#include "heap.h"
#include "ml-state.h"
#include "ml-values.h"

void StoreWithBarrier(MLState* msp, Word* slot, MLValue v)
{
    // Cells link newest first: after stores to slots a and b the list reads b, a, and a slot
    // stored twice has two cells.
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

// A depth-first walk that hashes what it meets (see Fingerprint).  With
// weakAside, a weak pointer hashes as a live one whatever its state, and is
// noted in weaks instead of contributing its state.
struct GraphWalk {
    bool weakAside;
    Hasher hs;
    std::unordered_map<MLValue, uint64_t> seen;
    std::vector<const Word*> weaks;

    void Run(MLValue root);
};

void GraphWalk::Run(MLValue root)
{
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
            // For a root whose two fields are the same object, the root is 0 and the object 1; the
            // second meeting mixes 3 and 1, where an equal copy would mix its contents.
            hs.Mix(3);
            hs.Mix(it->second);
            continue;
        }
        // Numbered before its contents are walked, so a cycle back to it ends at the lookup above.
        seen.emplace(v, seen.size());
        if (AidKind(id) == BigObjKind) {
            BigObjDesc* d = AddrToBigObjDesc(v);
            hs.Mix(4);
            hs.Bytes(d->obj, d->sizeB);
            hs.Mix(v - PtrToML(d->obj));
            continue;
        }
        // A pair in a pair arena has no descriptor word to read, so one is supplied.
        Descriptor d = AidKind(id) == PairKind ? DescPair : ObjDesc(v);
        bool weak = d == DescWeak || d == DescNulledWeak;
        hs.Mix(weak && weakAside ? DescWeak : d);
        Word* p = PtrOf(v);
        switch (GetDescTag(d)) {
        case TagRecord:
        case TagArrayData:
            // Pushed last to first, so that field 0 is popped and walked first.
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
            if (!weak) stack.push_back(p[0]);
            else if (weakAside) weaks.push_back(p);
            break;
        default:
            break;
        }
    }
}

// The shapes of the weak pointers that a walk set aside; each live one's
// target is walked on from what the walk had met, so that it is numbered
// alike whether or not other weak pointers are nulled.
std::vector<WeakShape> WeakShapes(const GraphWalk& outer)
{
    std::vector<WeakShape> shapes;
    for (const Word* p : outer.weaks) {
        WeakShape s = {};
        s.live = p[-1] == DescWeak;
        if (s.live) {
            s.held = outer.seen.count(p[0]) != 0;
            // Numbering goes on from a copy of the enclosing walk's: after 5 objects the first new
            // one is 5, and a held target hashes as just 3 and its number. The copy keeps sibling
            // weak pointers from affecting each other, and the recursion ends because a weak
            // pointer already met is not set aside again.
            GraphWalk inner{true, {}, outer.seen, {}};
            inner.Run(p[0]);
            s.target = inner.hs.h;
            s.inner = WeakShapes(inner);
        }
        shapes.push_back(std::move(s));
    }
    return shapes;
}

std::string WeakChange(const std::vector<WeakShape>& before, const std::vector<WeakShape>& after,
                       const std::string& path)
{
    if (before.size() != after.size()) return "the number of weak pointers" + path + " changed";
    for (size_t i = 0; i < before.size(); i++) {
        const WeakShape& b = before[i];
        const WeakShape& a = after[i];
        std::string at = path + " " + std::to_string(i);
        if (!b.live && a.live) return "weak pointer" + at + " was nulled and is live";
        if (b.live && !a.live && b.held) return "weak pointer" + at + " was nulled, though its target is held strongly";
        if (!b.live || !a.live) continue;
        if (b.held != a.held || b.target != a.target) return "the target of weak pointer" + at + " changed";
        // Paths nest: weak pointer 0 met under the outer 2 is reported as "2 > 0".
        std::string inner = WeakChange(b.inner, a.inner, at + " >");
        if (!inner.empty()) return inner;
    }
    return "";
}

}  // namespace

uint64_t Fingerprint(MLValue root)
{
    GraphWalk walk{false, {}, {}, {}};
    walk.Run(root);
    return walk.hs.h;
}

GraphShape ShapeOf(MLValue root)
{
    GraphWalk walk{true, {}, {}, {}};
    walk.Run(root);
    return GraphShape{walk.hs.h, WeakShapes(walk)};
}

std::string ShapeChange(const GraphShape& before, const GraphShape& after)
{
    // Weak pointers are matched by position, which means something only while the strong graph is
    // the same.
    if (before.strong != after.strong) return "the graph but for its weak pointers changed";
    return WeakChange(before.weaks, after.weaks, "");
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
        // Read through root again, since the collection may have moved the object.
        if (GetObjGen(*root) >= gen) return true;
    }
    return false;
}
