// The requests that the run loop serves and after which ML code goes on:
// collection, C-function binding and calls, raising from C and from ML,
// and Overflow.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gc.h"
#include "heap.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "signals.h"
#include "run-ml.h"
#include "test-heap.h"

namespace {

// Tests whether v points into the allocation space, from allocBase up to but not including
// allocBase + allocSzB. It compares addresses only and never reads through v, so a stale pointer
// may be passed.
bool InAllocSpace(MLState* msp, MLValue v)
{
    const char* base = reinterpret_cast<const char*>(msp->heap->allocBase);
    const char* p = PtrOf<const char>(v);
    return p >= base && p < base + msp->heap->allocSzB;
}

// A collection requested through callGC resumes right after the call, with
// every root register as the collector left it in the ML state.
TEST(GarbageCollectRequest, ResumesAfterTheCallWithUpdatedRegisters)
{
    TestHeap h;
    MLState* msp = h.msp;
    // The vector keeps the addresses from before the collection. Afterwards they serve only for
    // the comparison with the new ones; the records must be read through r.
    std::vector<MLValue> recs;
    for (int i = 0; i < 5; i++)
        recs.push_back(MkTuple(msp, {MkInt(i), MkString(msp, "r" + std::to_string(i))}));
    MLValue arg = MkTuple(msp, recs);
    MLValue code = CodeValue(ml_gc_resume);
    int minorBefore = msp->heap->numMinorGCs;
    std::vector<MLValue> r = GetFields(ApplyCode(msp, ml_gc_resume, arg));
    ASSERT_EQ(r.size(), 9u);
    // The collection at the return counts here too. The one requested by callGC shows in r[5],
    // where ML code finds the allocation pointer back at the base.
    EXPECT_GE(msp->heap->numMinorGCs, minorBefore + 1);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(r[i], recs[i]) << "moved out of the allocation space";
        std::vector<MLValue> fields = GetFields(r[i]);
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(GetInt(fields[0]), i);
        EXPECT_EQ(GetString(fields[1]), "r" + std::to_string(i));
    }
    const char* base = reinterpret_cast<const char*>(msp->heap->allocBase);
    EXPECT_EQ(Raw(r[5]), PtrToML(base)) << "allocPtr: the emptied allocation space";
    // The limit stays AllocSlopSzB below the end of the space, so code that has passed the limit
    // check still has that much room.
    EXPECT_EQ(Raw(r[6]), PtrToML(base + msp->heap->allocSzB - AllocSlopSzB)) << "limitPtr";
    EXPECT_EQ(r[7], MLUnit) << "storePtr";
    EXPECT_FALSE(InAllocSpace(msp, r[8])) << "closureReg moved too";
    EXPECT_EQ(GetFields(r[8]), std::vector<MLValue>{code});
}

// ---- C functions -----------------------------------------------------------

MLValue AddOne(MLState*, MLValue arg) { return MkInt(GetInt(arg) + 1); }

// What a C function sees of the ML state: the closure register, whether pc
// was set to the continuation, and the room at the allocation pointer.
MLValue Observe(MLState* msp, MLValue)
{
    // The room check uses CCallRoomSzB, and NeedGC is negated so that all three fields are true
    // when the call was set up as expected.
    return MkTuple(msp, {BoolToML(msp->closureReg == MLUnit), BoolToML(msp->pc == msp->contReg),
                         BoolToML(!NeedGC(msp, CCallRoomSzB))});
}

MLValue RaiseGiven(MLState* msp, MLValue) { return RaiseSysError(msp, "test failure", "<glue-test>"); }

MLValue RaiseFromErrno(MLState* msp, MLValue)
{
    // The open must fail with ENOENT, and nothing that could change errno may come between it and
    // RaiseSysError, which takes the message and number from errno when no message is given.
    int fd = open("/nonexistent-talvo-dir/file", O_RDONLY);
    EXPECT_LT(fd, 0);
    return RaiseSysError(msp, nullptr, nullptr);
}

// Raises the packet {Div, arg, nil} and returns it, as the contract asks.
MLValue RaiseDiv(MLState* msp, MLValue arg)
{
    MLValue packet = MakeExnPacket(msp, StaticValue(_Div_id0), arg, MLNil);
    RaiseMLExn(msp, packet);
    return packet;
}

// ML code holds a C function as the address of its row, so the rows are static objects that
// outlive each call and are not moved by a collection.
const CFunction AddOneRow = {"addOne", AddOne};
const CFunction ObserveRow = {"observe", Observe};
const CFunction RaiseGivenRow = {"raiseGiven", RaiseGiven};
const CFunction RaiseFromErrnoRow = {"raiseFromErrno", RaiseFromErrno};
const CFunction RaiseDivRow = {"raiseDiv", RaiseDiv};

std::vector<std::string> Strings(MLValue list)
{
    std::vector<std::string> out;
    for (MLValue s : GetList(list))
        out.push_back(GetString(s));
    return out;
}

TEST(CallCRequest, ContinuesWithTheResult)
{
    TestHeap h;
    Caught o = ReadCaught(CallFromML(h.msp, ml_catch, AddOneRow, MkInt(41)));
    EXPECT_FALSE(o.raised);
    EXPECT_EQ(GetInt(o.value), 42);
}

TEST(CallCRequest, FunctionSeesUnitClosureAndContinuationPc)
{
    TestHeap h;
    // ml_tail_call passes on the bare result; ml_catch would wrap it in a pair with the raised
    // flag.
    std::vector<MLValue> seen = GetFields(CallFromML(h.msp, ml_tail_call, ObserveRow, MLUnit));
    EXPECT_EQ(seen, (std::vector<MLValue>{MLTrue, MLTrue, MLTrue}));
}

// Fewer than 8192 bytes left below the limit: the run loop collects first.
TEST(CallCRequest, FunctionFindsRoomForItsResult)
{
    TestHeap h;
    MLState* msp = h.msp;
    // The argument, closure and pair are all built before the space is filled, and ApplyMLFn is
    // called directly, because ApplyVia would allocate again after the fill.
    MLValue arg = MkTuple(msp, {CFunValue(ObserveRow), MLUnit});
    MLValue f = MkClosure(msp, ml_tail_call);
    MLValue pair = MkTuple(msp, {StaticValue(callc_v), arg});
    Word* p = msp->allocPtr;
    uint64_t fill = uint64_t(msp->limitPtr - p) - 64;  // words, leaving 504 bytes
    // The filler is one raw object, a descriptor and fill - 1 data words, so allocPtr lands
    // exactly past its end. That is 64 words below the limit, far less than a C call asks for.
    p[0] = MakeDesc(fill - 1, TagRaw);
    msp->allocPtr = p + fill;
    int minorBefore = msp->heap->numMinorGCs;
    std::vector<MLValue> seen = GetFields(ApplyMLFn(msp, f, pair, false));
    EXPECT_EQ(seen, (std::vector<MLValue>{MLTrue, MLTrue, MLTrue}));
    // One collection makes room before the C function runs, and one follows at the return.
    EXPECT_GE(msp->heap->numMinorGCs, minorBefore + 2);
}

TEST(CallCRequest, SysErrWithGivenMessage)
{
    TestHeap h;
    Caught o = ReadCaught(CallFromML(h.msp, ml_catch, RaiseGivenRow, MLUnit));
    ASSERT_TRUE(o.raised);
    EXPECT_EQ(RecSel(o.value, ExnId), StaticValue(SysErr_id0));
    std::vector<MLValue> arg = GetFields(RecSel(o.value, ExnArg));
    ASSERT_EQ(arg.size(), 2u);
    EXPECT_EQ(GetString(arg[0]), "test failure");
    // With a message given, errno plays no part and the second field is NONE.
    EXPECT_EQ(arg[1], MLNone);
    EXPECT_EQ(Strings(RecSel(o.value, ExnTraceback)), std::vector<std::string>{"<glue-test>"});
}

TEST(CallCRequest, SysErrFromErrno)
{
    TestHeap h;
    Caught o = ReadCaught(CallFromML(h.msp, ml_catch, RaiseFromErrnoRow, MLUnit));
    ASSERT_TRUE(o.raised);
    std::vector<MLValue> arg = GetFields(RecSel(o.value, ExnArg));
    ASSERT_EQ(arg.size(), 2u);
    EXPECT_EQ(GetString(arg[0]), strerror(ENOENT));
    // SOME is a record of one field, so GetFields yields just the error number.
    EXPECT_EQ(GetFields(arg[1]), std::vector<MLValue>{MkInt(ENOENT)}) << "SOME errno";
    // RaiseFromErrno passes a null source position, which leaves the traceback empty.
    EXPECT_EQ(RecSel(o.value, ExnTraceback), MLNil);
}

TEST(RaiseMLExn, HandlerReceivesThePacket)
{
    TestHeap h;
    MLState* msp = h.msp;
    Caught o = ReadCaught(CallFromML(msp, ml_catch, RaiseDivRow, MkString(msp, "why")));
    ASSERT_TRUE(o.raised);
    EXPECT_EQ(RecSel(o.value, ExnId), StaticValue(_Div_id0));
    EXPECT_EQ(GetString(RecSel(o.value, ExnArg)), "why");
}

TEST(RaiseInML, HandlerReceivesThePacket)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue packet = MakeExnPacket(msp, StaticValue(_Div_id0), MkInt(3), MLNil);
    // Here g is a closure over ml_raise and not callc_v, so the exception starts in ML code
    // without a C function.
    Caught o = ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, ml_raise), packet));
    ASSERT_TRUE(o.raised);
    EXPECT_EQ(GetInt(RecSel(o.value, ExnArg)), 3);
}

// ---- binding ---------------------------------------------------------------

TEST(BindCFunctionRequest, UnknownNamesGiveUnit)
{
    TestHeap h;
    EXPECT_EQ(BindFromML(h.msp, "No-Such-Library", "argv"), MLUnit);
    // The library exists this time and only the function is missing; the answer is the same unit.
    EXPECT_EQ(BindFromML(h.msp, CLibs[0]->name, "no such function"), MLUnit);
}

TEST(BindCFunctionRequest, KnownNamesGiveTheRow)
{
    // CLibs ends with a null pointer, and a row with a null name ends a library's functions. A
    // null name in the first row thus means an empty library, and the loop stops at the first
    // library that has a function.
    const CLibrary* lib = nullptr;
    for (const CLibrary* const* l = CLibs; *l != nullptr && lib == nullptr; l++)
        if ((*l)->cfuns[0].name != nullptr)
            lib = *l;
    if (lib == nullptr)
        GTEST_SKIP() << "no library has a function yet";
    TestHeap h;
    // The very address of the row is expected, not a copy with the same contents.
    EXPECT_EQ(BindFromML(h.msp, lib->name, lib->cfuns[0].name), CFunValue(lib->cfuns[0]));
}

// ---- Overflow --------------------------------------------------------------

void ExpectOverflow(const Caught& o, const std::string& where)
{
    // A failed ASSERT leaves only this helper, before o.value is read as a packet; the calling
    // test goes on.
    ASSERT_TRUE(o.raised);
    EXPECT_EQ(RecSel(o.value, ExnId), StaticValue(_Overflow_id0));
    EXPECT_EQ(RecSel(o.value, ExnArg), MLUnit);
    EXPECT_EQ(Strings(RecSel(o.value, ExnTraceback)), std::vector<std::string>{where});
}

TEST(RaiseOverflowRequest, OutsideCodeObjectsIsUnknownFile)
{
    TestHeap h;
    MLState* msp = h.msp;
    // The closure enters ml_overflow where it is linked into the test program, outside the ML
    // heap, so no code-object tag can name its source.
    ExpectOverflow(ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, ml_overflow), MLUnit)), "<unknown file>");
}

TEST(RaiseOverflowRequest, NamesTheCodeObject)
{
    TestHeap h;
    MLState* msp = h.msp;
    // The same routine, now run from a copy in a code object, whose tag supplies the name.
    MLValue code = MkCodeObject(msp, ml_overflow, ml_overflow_end, "glue-test.sml");
    ExpectOverflow(ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, code), MLUnit)), "<file glue-test.sml>");
}

TEST(RaiseOverflowRequest, LongTagIsCut)
{
    TestHeap h;
    MLState* msp = h.msp;
    std::string longName(300, 'x');
    MLValue code = MkCodeObject(msp, ml_overflow, ml_overflow_end, longName);
    ExpectOverflow(ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, code), MLUnit)),
                   "<file " + longName.substr(0, 184) + ">");
}

// An arithmetic fault resumed at request_fault raises Overflow at faultPC.
TEST(FaultRequest, RaisesOverflowAtTheFaultAddress)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue code = MkCodeObject(msp, ml_overflow, ml_overflow_end, "faulty.sml");
    // The copy is never run: ml_fault runs in both halves of the test, and only faultPC differs.
    // An address 2 bytes into the copy must find its tag, while the address of ml_fault itself
    // gives the unknown file.
    msp->faultPC = code + 2;
    ExpectOverflow(ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, ml_fault), MLUnit)), "<file faulty.sml>");
    msp->faultPC = CodeValue(ml_fault);
    ExpectOverflow(ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, ml_fault), MLUnit)), "<unknown file>");
}

// A real division fault in ML code, through the fault handler.
TEST(FaultRequest, DivisionByZeroInACodeObjectRaisesOverflow)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue code = MkCodeObject(msp, ml_divide_by_zero, ml_divide_by_zero_end, "divide.sml");
    // The handlers are installed just around the run and reset before the checks, so that a later
    // fault in the test program is not taken for one in ML code.
    InitFaultHandlers();
    Caught o = ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, code), MLUnit));
    ResetSignalHandlers();
    ExpectOverflow(o, "<file divide.sml>");
    // Both checks compare plain addresses. The fault lies past the first byte, since the idiv is
    // not the first instruction of the routine.
    EXPECT_GT(msp->faultPC, code);
    EXPECT_LT(msp->faultPC, code + 32) << "the address of the idiv";
}

}  // namespace
