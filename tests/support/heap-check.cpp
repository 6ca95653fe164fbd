/*
 * Checks a heap in two passes and returns what is wrong as text, without changing the heap. The
 * first pass reads the store list, then walks the allocation space and the arenas, recording the
 * objects and a bitmap of their starts for each space. The second follows the pointers of the
 * recorded objects and looks their targets up in those bitmaps, so it needs the finished walk.
 * Big-object regions come last and are compared with the free list and the generations' lists.
 */
#include "heap-check.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "heap.h"
#include "ml-state.h"

namespace {

constexpr size_t MaxProblems = 20;

// One object found by the walk: its first data word, its descriptor (0 for
// a bare pair), its generation (0 the allocation space) and arena kind.
struct Obj {
    Word* start;
    Descriptor desc;
    int gen;
    int kind;
};

// Holds raw heap addresses, so an allocation or collection during the checks would make its tables
// stale. CheckHeap sets the first two members; the rest start empty.
struct Checker {
    MLState* msp;
    HeapDesc* heap;
    std::vector<std::string> problems;
    // These cells lie among the objects of the allocation space but have no descriptor, so
    // WalkSpace must know them to step over them.
    std::unordered_set<Word*> storeCells;
    std::unordered_set<uint64_t> storeSlots;
    std::vector<Obj> objs;
    // The object starts of each space, a bit per word from its base: the
    // allocation space, then each arena (SpaceIndex).
    struct Starts {
        // A space that is not opened keeps null for both ends, and Find then rejects its addresses
        // because p >= top holds.
        Word* base = nullptr;
        Word* top = nullptr;
        std::vector<uint64_t> bits;
    };
    Starts starts[1 + MaxNumGens * NumArenas];

    // Index 0 is the allocation space, whatever the kind; generation 1 takes 1 to NumArenas,
    // generation 2 the next NumArenas, and so on.
    static int SpaceIndex(int gen, int kind) { return gen == 0 ? 0 : 1 + (gen - 1) * NumArenas + ArenaIndexOf(kind); }

    // The format attribute counts the implicit this as argument 1, so fmt is 2 and the variable
    // arguments start at 3. Messages are cut at 255 characters.
    void Problem(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (problems.size() >= MaxProblems) return;
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        problems.push_back(buf);
    }

    Word* AllocTop() const { return msp->allocPtr; }
    bool InAllocSpace(const Word* p) const { return p >= heap->allocBase && p < AllocTop(); }

    // A cell is two words: the address of the slot stored into, then the next cell. Each cell is
    // tested before it is read, and the limit of 1 << 24 (16,777,216) ends a list that loops back
    // on itself.
    void ReadStoreList()
    {
        MLValue p = msp->storePtr;
        for (size_t n = 0; p != MLNil; n++) {
            Word* cell = PtrOf(p);
            if (!IsBoxed(p) || !InAllocSpace(cell) || n > (1u << 24)) {
                Problem("store-list cell %p lies outside the used allocation space", (void*)cell);
                return;
            }
            storeCells.insert(cell);
            storeSlots.insert(cell[0]);
            p = cell[1];
        }
    }

    // Data words of an object with descriptor d, or 0 for a bad descriptor.
    size_t DataLen(Word* at, Descriptor d)
    {
        if (!IsDescriptor(d)) {
            Problem("no descriptor at %p: %#llx", (void*)at, (unsigned long long)d);
            return 0;
        }
        switch (GetDescTag(d)) {
        case TagRecord: case TagArrayData: case TagRaw: case TagRaw64:
            if (GetDescLen(d) == 0) Problem("object without a data word at %p (desc %#llx)", (void*)(at + 1), (unsigned long long)d);
            return GetDescLen(d);
        case TagVectorHeader: case TagArrayHeader:
            return 2;
        // The length field of a special object holds its kind, not a size. An unknown kind is
        // reported, but the walk can still step over its one data word.
        case TagSpecial:
            if (GetDescLen(d) > SpecialNulledWeak) Problem("special object of kind %llu at %p", (unsigned long long)GetDescLen(d), (void*)(at + 1));
            return 1;
        default:
            Problem("bad tag %u at %p (desc %#llx)", GetDescTag(d), (void*)(at + 1), (unsigned long long)d);
            return 0;
        }
    }

    // Kind 0 is the allocation space, where the kinds mix. PairKind falls to the default: its
    // objects have no descriptors, and WalkArena does not pass them to WalkSpace.
    static bool TagFitsArena(uint32_t tag, int kind)
    {
        switch (kind) {
        case 0: return true;
        case RecordKind: return tag == TagRecord || tag == TagVectorHeader || tag == TagArrayHeader;
        case StringKind: return tag == TagRaw || tag == TagRaw64;
        case ArrayKind: return tag == TagArrayData || tag == TagSpecial;
        default: return false;
        }
    }

    // Must run before AddObj for the same space, which sets bits without a range test. 130 words
    // need 130 / 64 + 1 = 3 bitmap words; an empty space still gets one.
    void OpenSpace(int gen, int kind, Word* base, Word* top)
    {
        Starts& s = starts[SpaceIndex(gen, kind)];
        s.base = base;
        s.top = top;
        s.bits.assign(size_t(top - base) / 64 + 1, 0);
    }

    void AddObj(Word* start, Descriptor d, int gen, int kind)
    {
        Starts& s = starts[SpaceIndex(gen, kind)];
        // Word 70 of a space is bit 6 of bits[1]: 70 >> 6 is 1 and 70 & 63 is 6.
        size_t i = size_t(start - s.base);
        s.bits[i >> 6] |= uint64_t(1) << (i & 63);
        objs.push_back({start, d, gen, kind});
    }

    // The object whose first data word is at p, if there is one.
    bool Find(Word* p, Obj* o) const
    {
        // The page id selects the space to look in. AidNew is not decoded and keeps generation and
        // kind 0, the allocation space.
        AidT id = AddrToAid(PtrToML(p));
        int gen = 0, kind = 0;
        if (id != AidNew) {
            gen = AidGen(id);
            kind = AidKind(id);
            if (!IsArenaKind(kind) || gen < 1 || gen > heap->numGens) return false;
        }
        const Starts& s = starts[SpaceIndex(gen, kind)];
        if (p < s.base || p >= s.top) return false;
        size_t i = size_t(p - s.base);
        if (((s.bits[i >> 6] >> (i & 63)) & 1) == 0) return false;
        *o = {p, kind == PairKind ? 0 : p[-1], gen, kind};
        return true;
    }

    // Objects with descriptors in [p, top).
    void WalkSpace(Word* p, Word* top, int gen, int kind)
    {
        while (p < top) {
            if (kind == 0 && storeCells.count(p)) {
                p += 2;
                continue;
            }
            Descriptor d = *p;
            size_t n = DataLen(p, d);
            // Without a size the next descriptor cannot be found, so the rest of the space stays
            // unrecorded and pointers into it count as problems too.
            if (n == 0) return;
            if (!TagFitsArena(GetDescTag(d), kind))
                Problem("tag %u in an arena of kind %d at %p", GetDescTag(d), kind, (void*)(p + 1));
            // The descriptor takes a word besides the n data words: with n = 2 the object fits if
            // p + 3 is at most top. One that does not fit is not recorded, since CheckObjects
            // would read past the space.
            if (p + 1 + n > top) {
                Problem("object at %p runs past the end of its space", (void*)(p + 1));
                return;
            }
            AddObj(p + 1, d, gen, kind);
            p += n + 1;
        }
    }

    // Rounds base down to its page, as a pair arena's tospBase follows two other words. Stops at
    // the first wrong page, so one badly mapped space does not use up the problem limit.
    void CheckPages(const void* base, const void* top, AidT id, const char* what)
    {
        uint64_t first = reinterpret_cast<uint64_t>(base) & ~(BibopPageSzB - 1);
        for (uint64_t a = first; a < reinterpret_cast<uint64_t>(top); a += BibopPageSzB)
            if (AddrToAid(a) != id) {
                Problem("page %#llx of %s has id %#x, not %#x", (unsigned long long)a, what, AddrToAid(a), id);
                return;
            }
    }

    void WalkArena(ArenaDesc* a, int gen, int kind)
    {
        if (!ArenaHasTosp(a)) return;
        if (!(a->tospBase <= a->nextw && a->nextw <= a->tospTop)) {
            Problem("arena %#x: nextw %p outside [%p, %p]", a->id, (void*)a->nextw, (void*)a->tospBase, (void*)a->tospTop);
            return;
        }
        CheckPages(a->tospBase, a->tospTop, a->id, "a to-space");
        // String data holds no pointers to sweep, so the sweep pointer of that arena is not
        // compared.
        if (kind != StringKind && a->sweepNextw != a->nextw)
            Problem("arena %#x: sweep pointer %p is not at nextw %p", a->id, (void*)a->sweepNextw, (void*)a->nextw);
        OpenSpace(gen, kind, a->tospBase, a->nextw);
        if (kind != PairKind) {
            WalkSpace(a->tospBase, a->nextw, gen, kind);
            return;
        }
        if (a->tospBase[-2] != 1 || a->tospBase[-1] != 1) Problem("pair arena %#x does not start with two words of 1", a->id);
        if ((a->nextw - a->tospBase) % 2 != 0) Problem("pair arena %#x holds an odd number of words", a->id);
        // Starts fall on even offsets from tospBase, so Find rejects a pointer to the second word
        // of a pair.
        for (Word* p = a->tospBase; p + 1 < a->nextw; p += 2) AddObj(p, 0, gen, kind);
    }

    void WalkHeap()
    {
        if (heap->weakList != nullptr) Problem("the weak list is not empty outside a collection");
        CheckPages(heap->allocBase, reinterpret_cast<char*>(heap->allocBase) + heap->allocObj->sizeB, AidNew, "the allocation space");
        OpenSpace(0, 0, heap->allocBase, AllocTop());
        WalkSpace(heap->allocBase, AllocTop(), 0, 0);
        for (int g = 1; g <= heap->numGens; g++)
            for (int k = 0; k < NumArenas; k++) WalkArena(GenOf(heap, g)->arena[k], g, ArenaKindOf(k));
    }

    // ---- pointers ----

    int CardOf(int gen, const Word* slot)
    {
        DirtyVector* dv = GenOf(heap, gen)->dirty;
        if (dv == nullptr) return -1;
        // A slot below baseAddr gives a negative difference, which is huge as uint64_t, so the one
        // comparison with numCards covers both ends.
        uint64_t c = uint64_t(reinterpret_cast<const char*>(slot) - reinterpret_cast<const char*>(dv->baseAddr)) >> CardShift;
        return c < dv->numCards ? dv->cards[c] : -1;
    }

    // Checks first that the slot's value addresses something that exists, then that a pointer from
    // an older to a younger generation is recorded where a collection can find it.
    void CheckPointer(const Obj& src, Word* slot)
    {
        MLValue w = *slot;
        if (!IsBoxed(w)) return;
        AidT id = AddrToAid(w);
        if (id == AidUnmapped) return;
        int tg;
        Obj target;
        if (AidKind(id) == BigObjKind) {
            BigObjDesc* d = AddrToBigObjDesc(w);
            if (d->state == BOFree || w < uint64_t(d->obj) || w >= uint64_t(d->obj) + d->sizeB) {
                Problem("%p holds %#llx, not inside a live big object", (void*)slot, (unsigned long long)w);
                return;
            }
            tg = d->gen;
        } else if (Find(PtrOf(w), &target)) {
            tg = target.gen;
        } else {
            Problem("%p holds %#llx, which is not an object (page id %#x)", (void*)slot, (unsigned long long)w, id);
            return;
        }
        // Nothing need be recorded when the source is in the allocation space or the target is as
        // old or older. From generation 3, a target in 3 passes here, while one in 1 goes on to
        // the card test unless the store list names the slot.
        if (src.gen == 0 || tg >= src.gen || storeSlots.count(uint64_t(slot))) return;
        if (tg == 0) {
            Problem("%p in generation %d points into the allocation space without a store-list cell", (void*)slot, src.gen);
        } else if (src.kind != ArrayKind) {
            Problem("immutable object %p in generation %d points into generation %d", (void*)src.start, src.gen, tg);
        } else {
            // The card must name the target's generation or a younger one: for a target in
            // generation 2, cards 0 to 2 pass, while 3 or the missing card, -1, is a problem.
            int card = CardOf(src.gen, slot);
            if (card < 0 || card > tg)
                Problem("%p in generation %d points into generation %d, card %d", (void*)slot, src.gen, tg, card);
        }
    }

    // Runs after CheckPointer has tested the data word, so data that Find does not know is passed
    // over without a second report.
    void CheckHeader(const Obj& o)
    {
        MLValue data = o.start[0];
        int64_t len = INT_MLtoC(o.start[1]);
        if (IsUnboxed(o.start[1]) == false || len < 0) Problem("header %p has a bad length", (void*)o.start);
        Obj d;
        if (!IsBoxed(data) || !Find(PtrOf(data), &d)) return;
        uint64_t words = d.desc == 0 ? 2 : GetDescLen(d.desc);
        uint32_t want;
        uint64_t capacity;
        switch (o.desc) {
        // Byte sequences are measured in bytes, the others in words: two data words hold up to 16
        // characters, but two reals or elements.
        case DescString: want = TagRaw; capacity = 8 * words; break;
        case DescWord8Arr: want = TagRaw; capacity = 8 * words; break;
        case DescRealArr: want = TagRaw64; capacity = words; break;
        case DescPolyVec: want = TagRecord; capacity = words; break;
        case DescPolyArr: want = TagArrayData; capacity = words; break;
        default: Problem("header %p has descriptor %#llx", (void*)o.start, (unsigned long long)o.desc); return;
        }
        // Byte vectors over 64-bit raw data (socket addresses) are strings too.
        if (o.desc == DescString && d.desc != 0 && GetDescTag(d.desc) == TagRaw64) want = TagRaw64;
        if (d.desc != 0 && GetDescTag(d.desc) != want) Problem("header %p: data %p has tag %u, not %u", (void*)o.start, (void*)d.start, GetDescTag(d.desc), want);
        // Must return before the zero-byte test, which would read past the data. A negative length
        // is huge as uint64_t and ends here too.
        if (uint64_t(len) > capacity) {
            Problem("header %p: length %lld exceeds its data", (void*)o.start, (long long)len);
            return;
        }
        // A byte vector may fill its data to the last byte (received bytes,
        // code vectors); one that leaves room has a zero byte after it.
        if (o.desc == DescString && uint64_t(len) < capacity && reinterpret_cast<char*>(d.start)[len] != '\0')
            Problem("string %p has no zero byte after its characters", (void*)o.start);
    }

    void CheckObjects()
    {
        for (const Obj& o : objs) {
            if (o.desc == 0) {
                CheckPointer(o, o.start);
                CheckPointer(o, o.start + 1);
                continue;
            }
            switch (GetDescTag(o.desc)) {
            case TagRecord: case TagArrayData:
                for (size_t i = 0; i < GetDescLen(o.desc); i++) CheckPointer(o, o.start + i);
                break;
            case TagVectorHeader: case TagArrayHeader:
                CheckPointer(o, o.start);
                CheckHeader(o);
                break;
            case TagSpecial:
                if (o.desc == DescNulledWeak && o.start[0] != 1) Problem("nulled weak pointer %p holds %#llx", (void*)o.start, (unsigned long long)o.start[0]);
                CheckPointer(o, o.start);
                break;
            default:
                break;
            }
        }
    }

    // ---- big objects ----

    void CheckRegion(BigObjRegion* r, std::unordered_set<BigObjDesc*>& free, std::unordered_set<BigObjDesc*>& used)
    {
        // The loop goes from block to block, as i advances by the pages of each. minGen stays at
        // MaxNumGens when the region holds free blocks alone.
        int nFree = 0, minGen = MaxNumGens;
        for (int i = 0; i < r->nPages;) {
            BigObjDesc* d = r->objMap[i];
            if (d->region != r || d->obj != r->firstPage + size_t(i) * (BigObjPageSzB / WordSzB)) {
                Problem("region %p: page %d is not the start of its block", (void*)r, i);
                return;
            }
            int pages = int((d->sizeB + BigObjPageSzB - 1) / BigObjPageSzB);
            // A block of 0 pages would leave i unchanged and the loop would not end.
            if (pages == 0 || i + pages > r->nPages) {
                Problem("region %p: block at page %d has %d pages", (void*)r, i, pages);
                return;
            }
            for (int j = i; j < i + pages; j++)
                if (r->objMap[j] != d) Problem("region %p: page %d is not covered by its block", (void*)r, j);
            if (d->state == BOFree) {
                nFree += pages;
                if (!free.count(d)) Problem("free block %p is not on the free list", (void*)d);
            } else {
                if (!used.count(d)) Problem("big object %p is on no generation's list", (void*)d);
                if (d->gen < minGen) minGen = d->gen;
            }
            i += pages;
        }
        if (nFree != r->nFree) Problem("region %p: %d free pages, nFree says %d", (void*)r, nFree, r->nFree);
        // The region's minGen is a lower bound: it may lie below the youngest object present, but
        // not above it.
        if (minGen < r->minGen) Problem("region %p: minGen %d above an object of generation %d", (void*)r, r->minGen, minGen);
        if (r->minGen < MaxNumGens) {
            char* base = reinterpret_cast<char*>(r->memObj->base);
            // The first page has the id of a head page and the rest that of object pages. Both
            // carry the region's minGen, not the generation of the object on the page.
            CheckPages(base, base + BibopPageSzB, BigObjHeadAid(r->minGen), "a big-object region");
            CheckPages(base + BibopPageSzB, base + r->memObj->sizeB, BigObjAid(r->minGen), "a big-object region");
        }
    }

    void CheckBigObjects()
    {
        std::unordered_set<BigObjDesc*> free, used;
        BigObjDesc* s = heap->freeBigObjs;
        // The free list is a ring through the head s, which is not counted as a block; an empty
        // list is s linked to itself.
        for (BigObjDesc* d = s->next; d != s; d = d->next) {
            if (d->state != BOFree || d->next->prev != d) Problem("free list entry %p is broken", (void*)d);
            free.insert(d);
        }
        for (int g = 1; g <= heap->numGens; g++)
            for (BigObjDesc* d = GenOf(heap, g)->bigObjs; d != nullptr; d = d->next) {
                if (d->gen != g || (d->state != BOYoung && d->state != BOOld))
                    Problem("big object %p on generation %d's list has gen %d, state %d", (void*)d, g, d->gen, d->state);
                used.insert(d);
            }
        for (BigObjRegion* r = heap->bigRegions; r != nullptr; r = r->next) CheckRegion(r, free, used);
    }
};

}  // namespace

std::string CheckHeap(MLState* msp)
{
    Checker c{msp, msp->heap};
    c.ReadStoreList();
    c.WalkHeap();
    c.CheckObjects();
    c.CheckBigObjects();
    std::string out;
    for (const std::string& p : c.problems) out += p + "\n";
    return out;
}
