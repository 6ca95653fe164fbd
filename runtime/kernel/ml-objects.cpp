// The runtime's static ML objects, the C roots, and the records that
// booting builds in the heap from them.
#include "ml-globals.h"

#include "asm-entries.h"
#include "ml-state.h"

namespace {

MLValue CodeAddr(void (*entry)()) { return reinterpret_cast<MLValue>(entry); }

constexpr Descriptor DescClosure = MakeDesc(1, TagRecord);  // 0x82

// A closure without free variables: a record whose only field is the code address.
MLStaticWord EntryClosure(void (*entry)()) { return {DescClosure, CodeAddr(entry)}; }

// The characters of the static strings.  Each data object has the (len + 8) / 8
// words of an ML string, the last one holding at least one zero byte.
MLStaticChars DivChars = {MakeDesc(1, TagRaw), "Div"};
// Eight characters need (8 + 8) / 8 = 2 words, because the zero byte no longer fits in the first.
MLStaticChars OverflowChars = {MakeDesc(2, TagRaw), "Overflow"};
MLStaticChars SysErrChars = {MakeDesc(1, TagRaw), "SysErr"};
MLStaticChars EmptyChars = {MakeDesc(1, TagRaw), ""};

// The length is stored as a tagged integer and is not measured here, so len must equal the number
// of characters in chars.
MLStaticHeader StaticString(const MLStaticChars& chars, int len)
{
    return {DescString, PtrToML(chars.chars), INT_CtoML(len)};
}

MLStaticWord RefCell(MLValue contents) { return {DescRef, contents}; }

}  // namespace

MLStaticWord array_v = EntryClosure(array_a);
MLStaticWord bind_cfun_v = EntryClosure(bind_cfun_a);
MLStaticWord callc_v = EntryClosure(callc_a);
MLStaticWord create_b_v = EntryClosure(create_b_a);
MLStaticWord create_r_v = EntryClosure(create_r_a);
MLStaticWord create_s_v = EntryClosure(create_s_a);
MLStaticWord create_v_v = EntryClosure(create_v_a);
MLStaticWord floor_v = EntryClosure(floor_a);
MLStaticWord logb_v = EntryClosure(logb_a);
MLStaticWord scalb_v = EntryClosure(scalb_a);
MLStaticWord try_lock_v = EntryClosure(unlock_a);
MLStaticWord unlock_v = EntryClosure(unlock_a);
MLStaticWord handle_v = EntryClosure(handle_a);
// A bare code address, not a closure: SaveCState puts it straight into contReg.
MLValue return_c = CodeAddr(return_a);
MLValue sigh_return_c = CodeAddr(sigh_return_a);

MLStaticWord _ProfCurrent = RefCell(INT_CtoML(ProfRuntime));
MLStaticWord _PervStruct = RefCell(MLNil);
MLStaticWord _MLSignalHandler = RefCell(MLUnit);
MLStaticWord _MLPollHandler = RefCell(MLUnit);
MLStaticWord _PollEvent0 = RefCell(MLUnit);
MLStaticWord _PollFreq0 = RefCell(MLUnit);
MLStaticWord _ActiveProcs0 = RefCell(MLUnit);

MLStaticHeader _Div_s = StaticString(DivChars, 3);
MLStaticHeader _Overflow_s = StaticString(OverflowChars, 8);
MLStaticHeader SysErr_s = StaticString(SysErrChars, 6);
MLStaticHeader _ML_string0 = StaticString(EmptyChars, 0);
MLStaticHeader _ML_vector0 = {DescPolyVec, MLUnit, INT_CtoML(0)};

MLStaticWord _Div_id0 = RefCell(StaticValue(_Div_s));
MLStaticWord _Overflow_id0 = RefCell(StaticValue(_Overflow_s));
MLStaticWord SysErr_id0 = RefCell(StaticValue(SysErr_s));

MLValue RunTimeCompUnit = MLUnit;

// The table holds addresses of variables, not their values, so a collection can update each one
// when its object moves. NumCRoots must match the entries filled in here.
MLValue* CRoots[MaxCRoots] = {&RunTimeCompUnit, &_PervStruct.word, &_MLSignalHandler.word};
int NumCRoots = 3;

namespace {

// An array with more initializers than this does not compile, but one with fewer is silently
// filled up with zeros.
constexpr int RecordLen = 12;  // RunVec and CStruct

// Writes a record of `len` fields at the allocation pointer; its value.
MLValue PutRecord(MLState* msp, const MLValue* fields, int len)
{
    // Nothing here checks for room or collects: the caller must have 1 + len free words, and heap
    // values held in C variables stay valid across calls.
    Word* p = msp->allocPtr;
    p[0] = MakeDesc(len, TagRecord);
    for (int i = 0; i < len; i++)
        p[1 + i] = fields[i];
    msp->allocPtr = p + 1 + len;
    return PtrToML(p + 1);
}

}  // namespace

void AllocGlobals(MLState* msp)
{
    // Import trees select fields by number, so positions matter: the unit in slot 8 keeps scalb_v
    // at index 9.
    const MLValue runVec[RecordLen] = {
        StaticValue(array_v), StaticValue(bind_cfun_v), StaticValue(callc_v),
        StaticValue(create_b_v), StaticValue(create_r_v), StaticValue(create_s_v),
        StaticValue(create_v_v), StaticValue(floor_v), MLUnit /* logb */,
        StaticValue(scalb_v), MLUnit /* try_lock */, MLUnit /* unlock */,
    };
    // The first initializer writes runVec's record to the heap, complete before the outer record
    // is started; cStruct itself is only a C array until PutRecord copies it.
    const MLValue cStruct[RecordLen] = {
        PutRecord(msp, runVec, RecordLen),
        StaticValue(_Div_id0), StaticValue(_Overflow_id0), StaticValue(SysErr_id0),
        StaticValue(_ProfCurrent), MLUnit, MLUnit, MLUnit, MLUnit,
        StaticValue(_PervStruct), StaticValue(_MLSignalHandler), StaticValue(_ML_vector0),
    };
    MLValue cs = PutRecord(msp, cStruct, RecordLen);
    // Wraps the structure in a one-field record, so an import reaches it through selector 0. The
    // three records take 13 + 13 + 2 = 28 words. From here on the CRoots entry for this variable
    // keeps them all alive.
    RunTimeCompUnit = PutRecord(msp, &cs, 1);
}
