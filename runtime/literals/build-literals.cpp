// The literal interpreter of the current format (magic 0x20190921).
//
// Header (16 bytes, big-endian): magic, a word not read, the word size (64)
// and the number of save slots; instructions from offset 16.  Decoding is
// one look-up in InstrInfo, which gives each opcode its kind and the format
// of its argument.
//
// Room: E estimates the free bytes below the limit pointer.  Each
// instruction takes its list cell (24 bytes) and its object out of E, and
// the test before an instruction asks NeedGC only when E has fallen below
// 4096, so collections are rare and most instructions check nothing.
#include <array>

#include "gc.h"
#include "heap-alloc.h"
#include "literal-machine.h"
#include "literals.h"
#include "messages.h"
#include "ml-globals.h"
#include "ml-state.h"

namespace {

enum class LitKind : uint8_t {
    IGNORE = 0, TAGGED_INT = 1, BOXED_INT = 3, BIGINT = 4,
    IVEC = 5, IVEC8 = 6, IVEC16 = 7, IVEC32 = 8, IVEC64 = 9,
    REAL32 = 10, REAL64 = 11, RVEC32 = 12, RVEC64 = 13, STRING = 14,
    RECORD = 15, VECTOR = 16, RAW = 17, RAW32 = 18, RAW64 = 19,
    NOP = 20, SAVE = 21, LOAD = 22, RETURN = 23, BOGUS = 24,
};

// Argument formats: 0 none, 1 the row's immediate, 2/3 signed/unsigned
// 8-bit, 4/5 16-bit, 6/7 32-bit, 8 and 9 64-bit.
struct InstrInfoRow {
    LitKind kind;
    uint8_t argFmt;
    int8_t imm;
};

constexpr int ArgBytes[10] = {0, 0, 1, 1, 2, 2, 4, 4, 8, 8};
constexpr bool ArgSigned[10] = {false, true, true, false, true, false, true, false, false, false};

constexpr std::array<InstrInfoRow, 256> MakeInstrInfo()
{
    using K = LitKind;
    std::array<InstrInfoRow, 256> t{};  // every row not set below is a no-operation
    auto set = [&t](int op, K kind, int fmt, int imm = 0) {
        t[op] = {kind, uint8_t(fmt), int8_t(imm)};
    };
    // (short, long) argument pairs of the sequence kinds
    auto pair = [&set](int op, K kind) { set(op, kind, 3); set(op + 1, kind, 7); };
    for (int i = 0; i <= 10; i++) set(i, K::TAGGED_INT, 1, i);
    for (int i = 1; i <= 5; i++) set(0x0a + i, K::TAGGED_INT, 1, -i);
    for (int i = 0; i < 4; i++) set(0x10 + i, K::TAGGED_INT, 2 + 2 * i);
    for (int op = 0x14; op <= 0x16; op++) set(op, K::BOGUS, 0);
    for (int i = 0; i < 4; i++) set(0x17 + i, K::BOXED_INT, 2 + 2 * i);
    set(0x1b, K::BIGINT, 7);
    pair(0x1c, K::IVEC);
    pair(0x1e, K::IVEC8);
    pair(0x20, K::IVEC16);
    pair(0x22, K::IVEC32);
    pair(0x24, K::IVEC64);
    set(0x26, K::REAL32, 0);
    set(0x27, K::REAL64, 0);
    pair(0x28, K::RVEC32);
    pair(0x2a, K::RVEC64);
    set(0x2c, K::STRING, 3);
    set(0x2d, K::STRING, 9);
    for (int i = 1; i <= 7; i++) set(0x2f + i, K::RECORD, 1, i);
    pair(0x37, K::RECORD);
    pair(0x39, K::VECTOR);
    set(0x3b, K::RAW, 1, 1);
    set(0x3c, K::RAW, 1, 2);
    pair(0x3d, K::RAW);
    pair(0x3f, K::RAW32);
    pair(0x41, K::RAW64);
    set(0x43, K::NOP, 5);
    set(0x44, K::SAVE, 3);
    set(0x45, K::SAVE, 5);
    set(0x46, K::LOAD, 3);
    set(0x47, K::LOAD, 5);
    set(0xff, K::RETURN, 0);
    return t;
}

constexpr std::array<InstrInfoRow, 256> InstrInfo = MakeInstrInfo();

// The names in the messages of the kinds that are not supported.
const char* UnsupportedName(LitKind k)
{
    switch (k) {
    case LitKind::BIGINT: return "BIGINT";
    case LitKind::IVEC: return "IVEC";
    case LitKind::IVEC8: return "IVEC8";
    case LitKind::IVEC16: return "IVEC16";
    case LitKind::IVEC32: return "IVEC32";
    case LitKind::IVEC64: return "IVEC64";
    case LitKind::REAL32: return "REAL32";
    case LitKind::RVEC32: return "RVEC32";
    case LitKind::RVEC64: return "RVEC64";
    case LitKind::RAW32: return "RAW32";
    default: return nullptr;
    }
}

// SAVE and LOAD take at most a 16-bit index, so more slots are never used.
constexpr uint32_t MaxSaves = 0x10000;

struct Interp {
    LitMachine m;
    uint32_t numSaves;
    uint64_t pos;       // of the next instruction
    uint64_t instr;     // of the instruction being run
    int64_t estimate;   // E: bytes believed free below the limit pointer
};

int64_t FreeBytes(const MLState* msp)
{
    return reinterpret_cast<const char*>(msp->limitPtr) - reinterpret_cast<const char*>(msp->allocPtr);
}

// Takes `bytes` of the allocation space out of the estimate, collecting
// first when they may not be there.
void Reserve(Interp* in, uint64_t bytes)
{
    if (in->estimate - int64_t(bytes) < 0) {
        LitCollect(&in->m);
        in->estimate = FreeBytes(in->m.msp) - 24;
    }
    in->estimate -= int64_t(bytes);
}

uint64_t ReadArg(Interp* in, const InstrInfoRow& row)
{
    if (row.argFmt == 1) return uint64_t(int64_t(row.imm));
    int n = ArgBytes[row.argFmt];
    uint64_t v = ReadBigEndian(LitTake(&in->m, &in->pos, n, in->instr), n);
    if (ArgSigned[row.argFmt] && n < 8) {
        int shift = 64 - 8 * n;
        v = uint64_t(int64_t(v << shift) >> shift);
    }
    return v;
}

// Offset of the inline data of n items of itemBytes bytes, which the
// program must hold in full.
uint64_t TakeInline(Interp* in, uint64_t n, uint64_t itemBytes)
{
    return LitTakeItems(&in->m, &in->pos, n, itemBytes, in->instr);
}

uint64_t CheckSave(const Interp* in, uint64_t n)
{
    if (n >= in->numSaves)
        Die("BuildLiterals: save slot %llu @ %llu, but the program has %u", (unsigned long long)n,
            (unsigned long long)in->instr, in->numSaves);
    return n;
}

void Save(Interp* in, uint64_t n)
{
    LitNeedValues(&in->m, 1, in->instr);
    MLState* msp = in->m.msp;
    Word* slot = PtrOf(in->m.saves) + CheckSave(in, n);
    *slot = RecSel(in->m.stack, 0);
    // The slots may lie in an older generation than the value.
    Word* cell = msp->allocPtr;
    cell[0] = PtrToML(slot);
    cell[1] = msp->storePtr;
    msp->storePtr = PtrToML(cell);
    msp->allocPtr = cell + 2;
}

void Sequence(Interp* in, LitKind kind, uint64_t n)
{
    LitMachine* m = &in->m;
    LitNeedValues(m, n, in->instr);
    if (n == 0) {
        LitPush(m, kind == LitKind::RECORD ? MLUnit : StaticValue(_ML_vector0));
    } else if (kind == LitKind::RECORD) {
        Reserve(in, LitObjSpace(n));
        LitPush(m, LitNewRecord(m, n));
    } else {
        Reserve(in, LitObjSpace(n) + 24);
        LitPush(m, LitNewVector(m, n));
    }
}

void String(Interp* in, uint64_t n)
{
    uint64_t at = TakeInline(in, n, 1);
    if (n == 0) {
        LitPush(&in->m, StaticValue(_ML_string0));
        return;
    }
    Reserve(in, LitObjSpace(StringWords(n)) + 24);
    LitPush(&in->m, LitNewString(&in->m, at, n));
}

void Raw(Interp* in, uint32_t tag, uint64_t n)
{
    uint64_t at = TakeInline(in, n, 8);
    Reserve(in, LitObjSpace(DataWords(n)));
    LitPush(&in->m, LitNewRaw(&in->m, tag, at, n));
}

[[noreturn]] void Unsupported(const Interp* in, int op, LitKind kind)
{
    if (const char* name = UnsupportedName(kind)) Die("%s -- not supported yet", name);
    Die("BuildLiterals: bogus literal opcode #%x @ %d", op, int(in->instr));
}

// Runs one instruction; true at RETURN.
bool Step(Interp* in)
{
    LitMachine* m = &in->m;
    in->instr = in->pos;
    int op = *LitTake(m, &in->pos, 1, in->instr);
    const InstrInfoRow& row = InstrInfo[op];
    uint64_t n = ReadArg(in, row);
    in->estimate -= 24;
    switch (row.kind) {
    case LitKind::TAGGED_INT: LitPush(m, INT_CtoML(int64_t(n))); break;
    case LitKind::BOXED_INT:
        in->estimate -= 16;
        LitPush(m, LitNewBoxedWord(m, n));
        break;
    case LitKind::REAL64: {
        uint64_t bits = ReadBigEndian(LitTake(m, &in->pos, 8, in->instr), 8);
        in->estimate -= 16;
        LitPush(m, LitNewBoxedReal(m, bits));
        break;
    }
    case LitKind::STRING: String(in, n); break;
    case LitKind::RECORD:
    case LitKind::VECTOR: Sequence(in, row.kind, n); break;
    case LitKind::RAW: Raw(in, TagRaw, n); break;
    case LitKind::RAW64: Raw(in, TagRaw64, n); break;
    case LitKind::SAVE: Save(in, n); break;
    case LitKind::LOAD: LitPush(m, RecSel(m->saves, CheckSave(in, n))); break;
    case LitKind::RETURN: LitNeedValues(m, 1, in->instr); return true;
    case LitKind::IGNORE:
    case LitKind::NOP: break;
    default: Unsupported(in, op, row.kind);
    }
    return false;
}

void AllocSaves(Interp* in)
{
    if (in->numSaves > MaxSaves)
        Die("BuildLiterals: %u save slots, more than any instruction can address", in->numSaves);
    if (in->numSaves == 0) return;
    // As ML_AllocArrayData, but with the program as a root of any
    // collection that a large slot array needs.
    uint64_t words = in->numSaves;
    Word* data = AllocObj(in->m.msp, ArrayIndex, MakeDesc(words, TagArrayData), words, &in->m.code);
    for (uint64_t i = 0; i < words; i++) data[i] = MLUnit;
    in->m.saves = PtrToML(data);
}

}  // namespace

MLValue BuildLiterals(MLState* msp, const uint8_t* bytes, int length)
{
    if (length < 9) return MLUnit;
    uint32_t magic = uint32_t(ReadBigEndian(bytes, 4));
    if (magic == LiteralMagicV1) return BuildLiteralsV1(msp, bytes, 8, length);
    if (magic != LiteralMagic) Die("bogus literal magic number %#x", magic);
    Interp in = {{msp, PtrToML(bytes), MLNil, MLUnit, 0, uint64_t(length), "BuildLiterals"}, 0, 0, 0, 0};
    if (length < 16) Die("BuildLiterals: header of %d bytes, shorter than 16", length);
    in.pos = 16;
    uint32_t wordSize = uint32_t(ReadBigEndian(bytes + 8, 4));
    if (wordSize != 64) Die("expected word size = 64, but found %d\n", int(wordSize));
    in.numSaves = uint32_t(ReadBigEndian(bytes + 12, 4));
    AllocSaves(&in);
    in.estimate = FreeBytes(msp);
    for (;;) {
        if (in.estimate <= 4095) {
            if (NeedGC(msp, 65536)) LitCollect(&in.m);
            in.estimate = FreeBytes(msp);
        }
        if (in.pos >= in.m.length)
            Die("BuildLiterals: program of %llu bytes ends without RETURN", (unsigned long long)in.m.length);
        if (Step(&in)) return RecSel(in.m.stack, 0);
    }
}
