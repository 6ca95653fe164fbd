// BlastIn: the value of a blast, read into generation 1 and relocated.
//
// The bytes come from files and peers, so every field is checked before it
// is used: the headers and the externs table before anything is read into
// the heap, the arena data (copied to the arenas' free ends, above nextw,
// and relocated there in the pass that checks them) before nextw moves
// over them.  A blast that fails a check leaves the
// heap as it was, apart from a collection made to find room.
#include <cstdlib>
#include <cstring>

#include "blast-check.h"
#include "blast.h"
#include "heap-alloc.h"
#include "heap-io.h"
#include "image-format.h"
#include "c-globals.h"
#include "ml-state.h"

namespace {

struct Reader {
    HeapInput in;
    BlastData data = {};
    Word* externs = nullptr;
};

MLValue Malformed(Reader& r, int* error)
{
    free(r.externs);
    *error = 1;
    return MLUnit;
}

// ---- headers ----

// 0 malformed, else the kind.  Blasts come from files and peers, and this
// runtime reads only its own byte order: a blast in the other one is refused
// like any other malformed blast rather than ending the process.
uint32_t ReadImageHeader(HeapInput* in)
{
    ImageHeader hdr;
    if (!HeapIO_ReadBlock(in, &hdr, sizeof hdr)) return 0;
    if (hdr.byteOrder != ImageByteOrder) return 0;
    if (hdr.magic != BlastMagic) return 0;
    return hdr.kind == KindBlastBoxed || hdr.kind == KindBlastUnboxed ? hdr.kind : 0;
}

// An unboxed blast holds a tagged value, or the address of a C object of
// this process.
bool UnboxedConsistent(const BlastHeader& hdr)
{
    if (hdr.numArenas != 0 || hdr.numBOKinds != 0 || hdr.reserved0 != 0 || hdr.reserved1 != 0) return false;
    return (hdr.root & 1) != 0 || AddrToCSymbol(hdr.root) != nullptr;
}

// The externs table lies in the input, sized to whole words, with every
// name terminated inside it and provided by this runtime, and no more names
// than the runtime registers (NumCSymbols); then
// HeapIO_ReadExterns can neither fail short nor stop on an unknown name.
bool ExternsConsistent(const HeapInput* in)
{
    ExternsHeader hdr;
    if (in->remaining < sizeof hdr) return false;
    memcpy(&hdr, in->pos, sizeof hdr);
    uint64_t room = in->remaining - sizeof hdr;
    if (hdr.namesSzB % WordSzB != 0 || hdr.namesSzB > room || hdr.numExterns > hdr.namesSzB ||
        hdr.numExterns > NumCSymbols())
        return false;
    const char* names = reinterpret_cast<const char*>(in->pos + sizeof hdr);
    uint32_t at = 0;
    for (uint32_t i = 0; i < hdr.numExterns; i++) {
        const void* nul = memchr(names + at, 0, hdr.namesSzB - at);
        if (nul == nullptr) return false;
        if (ImportCSymbol(names + at) == 1) return false;
        at = uint32_t(static_cast<const char*>(nul) - names) + 1;
    }
    return true;
}

// The ArenaInfo records as the writer makes them: each arena once, its
// data a non-empty whole number of words (of pairs in the pair arena), all
// of them inside the input.
bool ReadArenaInfos(Reader& r, const BlastHeader& hdr)
{
    ArenaInfo info[NumArenas + 1];
    uint32_t n = hdr.numArenas + hdr.numBOKinds;
    if (!HeapIO_ReadBlock(&r.in, info, n * sizeof(ArenaInfo))) return false;
    uint64_t left = r.in.remaining;
    for (uint32_t i = 0; i < hdr.numArenas; i++) {
        const ArenaInfo& a = info[i];
        uint64_t unit = a.arena == PairIndex ? 2 * WordSzB : WordSzB;
        if (a.arena >= NumArenas || r.data.arena[a.arena].present) return false;
        if (a.gen != 0 || a.offset != ~uint64_t(0) || a.baseAddr != 0 || a.roundedSzB != ~uint64_t(0)) return false;
        if (a.sizeB == 0 || a.sizeB % unit != 0 || a.sizeB > left) return false;
        left -= a.sizeB;
        r.data.arena[a.arena].present = true;
        r.data.arena[a.arena].sizeB = a.sizeB;
    }
    return true;
}

// ---- room in generation 1 ----

// Every described arena gets its sizeB free and an allocation space more,
// which the next minor collection relies on; the input, when it lies in
// the heap, moves with the collections.
void MakeRoom(MLState* msp, Reader& r)
{
    uint64_t need[NumArenas] = {};
    for (int k = 0; k < NumArenas; k++)
        if (r.data.arena[k].present) need[k] = r.data.arena[k].sizeB;
    if (r.in.remaining == 0) {
        MakeGen1Room(msp, need, Gen1Collect::WhenFull);
        return;
    }
    MLValue base = PtrToML(r.in.base);
    MakeGen1Room(msp, need, Gen1Collect::WhenFull, &base);
    r.in.pos += base - PtrToML(r.in.base);
    r.in.base = PtrOf<uint8_t>(base);
}

// ---- data ----

// The data of each described arena follow in the input, in arena order
// (ReadArenaInfos has seen that they fit); they go to the free ends of
// generation 1's arenas.  They are taken from the input where they lie, so
// that the check reads each word once, as it copies it into place.
void PlaceData(MLState* msp, Reader& r)
{
    ArenaDesc** gen1 = GenOf(msp->heap, 1)->arena;
    for (int k = 0; k < NumArenas; k++) {
        BlastArena& b = r.data.arena[k];
        if (!b.present) continue;
        b.src = r.in.pos;
        b.base = gen1[k]->nextw;
        r.in.pos += b.sizeB;
        r.in.remaining -= b.sizeB;
    }
}

Word Relocate(const Reader& r, Word w)
{
    if (w & 1) return w;
    if (IsExternal(w)) return r.externs[ExternalIndex(w)];
    if (IsDescriptor(w)) return w;
    return PtrToML(r.data.arena[BlastAddrArena(w)].base) + BlastAddrOffset(w);
}

// The relocated data become generation 1's.
void Claim(MLState* msp, const Reader& r)
{
    ArenaDesc** gen1 = GenOf(msp->heap, 1)->arena;
    for (int k = 0; k < NumArenas; k++) {
        const BlastArena& b = r.data.arena[k];
        if (!b.present) continue;
        Word* end = b.base + b.sizeB / WordSzB;
        gen1[k]->nextw = end;
        if (k != StringIndex) gen1[k]->sweepNextw = end;
    }
}

MLValue ReadBoxed(MLState* msp, Reader& r, int* error)
{
    BlastHeader hdr;
    if (!HeapIO_ReadBlock(&r.in, &hdr, sizeof hdr)) return Malformed(r, error);
    if (hdr.numArenas > NumArenas || hdr.numBOKinds > 1) return Malformed(r, error);
    if (!ExternsConsistent(&r.in)) return Malformed(r, error);
    r.externs = HeapIO_ReadExterns(&r.in, &r.data.numExterns);
    r.data.externs = r.externs;
    if (!ReadArenaInfos(r, hdr)) return Malformed(r, error);
    MakeRoom(msp, r);
    PlaceData(msp, r);
    if (!CheckAndCopyBlastData(&r.data) || !BlastRootConsistent(&r.data, hdr.root))
        return Malformed(r, error);
    Claim(msp, r);
    MLValue root = Relocate(r, hdr.root);
    free(r.externs);
    return root;
}

}  // namespace

MLValue BlastIn(MLState* msp, const uint8_t* bytes, uint64_t length, int* error)
{
    Reader r = {HeapIO_MemInput(const_cast<uint8_t*>(bytes), length, "blast")};
    *error = 0;
    uint32_t kind = ReadImageHeader(&r.in);
    if (kind == KindBlastBoxed) return ReadBoxed(msp, r, error);
    BlastHeader hdr;
    if (kind == KindBlastUnboxed && HeapIO_ReadBlock(&r.in, &hdr, sizeof hdr) && UnboxedConsistent(hdr))
        return hdr.root;
    return Malformed(r, error);
}
