// The literal interpreter of the old format (magic 0x19981022).
//
// After an 8-byte header, every instruction is an opcode byte and a
// big-endian 32-bit argument, except REAL (opcode 4, eight data bytes) and
// RETURN (255, no argument).  There are no save slots; LIT copies a value
// from deeper in the stack instead.  Room is tested against the limit
// pointer itself: before an instruction when less than 1 KiB is left, and
// before every object that is not of fixed size.
#include <cstdint>
#include <cstring>

#include "gc.h"
#include "heap-alloc.h"
#include "literal-machine.h"
#include "literals.h"
#include "messages.h"
#include "ml-globals.h"
#include "ml-state.h"

namespace {

enum OpV1 : uint8_t {
    INT = 1, INT2 = 2, RAW32 = 3, REAL = 4, RAW64 = 5, STR = 6, LIT = 7, VECTOR = 8, RECORD = 9,
    RETURN = 255,
};

struct InterpV1 {
    LitMachine m;
    uint64_t pos;
    uint64_t instr;
};

int64_t FreeBytes(const MLState* msp)
{
    return reinterpret_cast<const char*>(msp->limitPtr) - reinterpret_cast<const char*>(msp->allocPtr);
}

// Collects unless an object of `bytes` and its list cell fit below the
// limit pointer.
void Reserve(InterpV1* in, uint64_t bytes)
{
    if (FreeBytes(in->m.msp) < int64_t(bytes + 24)) LitCollect(&in->m);
}

uint64_t Arg(InterpV1* in)
{
    return ReadBigEndian(LitTake(&in->m, &in->pos, 4, in->instr), 4);
}

// n 32-bit values in the first 4n bytes of a raw object of n words.
MLValue Raw32(InterpV1* in, uint64_t n)
{
    uint64_t at = LitTakeItems(&in->m, &in->pos, n, 4, in->instr);
    uint64_t words = DataWords(n);
    Reserve(in, LitObjSpace(words));
    Word* data = LitNewObj(&in->m, StringIndex, TagRaw, words);
    if (n == 0) data[0] = 0;
    const uint8_t* src = LitCode(&in->m) + at;
    for (uint64_t i = 0; i < n; i++) {
        uint32_t v = uint32_t(ReadBigEndian(src + 4 * i, 4));
        memcpy(reinterpret_cast<char*>(data) + 4 * i, &v, 4);
    }
    return PtrToML(data);
}

MLValue Raw64(InterpV1* in, uint64_t n)
{
    uint64_t at = LitTakeItems(&in->m, &in->pos, n, 8, in->instr);
    Reserve(in, LitObjSpace(DataWords(n)));
    return LitNewRaw(&in->m, TagRaw64, at, n);
}

MLValue String(InterpV1* in, uint64_t n)
{
    uint64_t at = LitTakeItems(&in->m, &in->pos, n, 1, in->instr);
    if (n == 0) return StaticValue(_ML_string0);
    Reserve(in, LitObjSpace(StringWords(n)) + 24);
    return LitNewString(&in->m, at, n);
}

// The value n places below the top; 0 is the top.
MLValue Lit(InterpV1* in, uint64_t n)
{
    LitNeedValues(&in->m, n + 1, in->instr);
    MLValue l = in->m.stack;
    for (uint64_t i = 0; i < n; i++) l = RecSel(l, 1);
    return RecSel(l, 0);
}

MLValue Sequence(InterpV1* in, uint8_t op, uint64_t n)
{
    LitNeedValues(&in->m, n, in->instr);
    if (op == RECORD) {
        if (n == 0) return MLUnit;
        Reserve(in, LitObjSpace(n));
        return LitNewRecord(&in->m, n);
    }
    if (n == 0) return StaticValue(_ML_vector0);
    Reserve(in, LitObjSpace(n) + 24);
    return LitNewVector(&in->m, n);
}

// Runs one instruction; true at RETURN.
bool Step(InterpV1* in)
{
    LitMachine* m = &in->m;
    in->instr = in->pos;
    uint8_t op = *LitTake(m, &in->pos, 1, in->instr);
    if (op == RETURN) {
        LitNeedValues(m, 1, in->instr);
        return true;
    }
    if (op == REAL) {
        uint64_t bits = ReadBigEndian(LitTake(m, &in->pos, 8, in->instr), 8);
        LitPush(m, LitNewBoxedReal(m, bits));
        return false;
    }
    if (op < INT || op > RECORD) Die("bogus literal opcode #%x @ %d", op, int(in->instr));
    uint64_t n = Arg(in);
    switch (op) {
    case INT:
    case INT2: LitPush(m, INT_CtoML(int32_t(uint32_t(n)))); break;
    case RAW32: LitPush(m, Raw32(in, n)); break;
    case RAW64: LitPush(m, Raw64(in, n)); break;
    case STR: LitPush(m, String(in, n)); break;
    case LIT: LitPush(m, Lit(in, n)); break;
    default: LitPush(m, Sequence(in, op, n)); break;
    }
    return false;
}

}  // namespace

MLValue BuildLiteralsV1(MLState* msp, const uint8_t* bytes, int start, int length)
{
    if (length < 1) return MLUnit;
    InterpV1 in = {{msp, PtrToML(bytes), MLNil, MLUnit, 0, uint64_t(length), "BuildLiteralsV1"},
                   uint64_t(start), 0};
    for (;;) {
        if (FreeBytes(msp) <= 1023 && NeedGC(msp, 65536)) LitCollect(&in.m);
        if (in.pos >= in.m.length)
            Die("BuildLiteralsV1: program of %llu bytes ends without RETURN", (unsigned long long)in.m.length);
        if (Step(&in)) return RecSel(in.m.stack, 0);
    }
}
