/*
 * Support for tests of C functions: it looks up their table rows the way ML code does and reads
 * the exceptions they raise. The fixture installs a known handler in the ML state, and
 * IsRaisedSysErr later recognizes a raise by finding the registers set up to enter that handler.
 * ReadSysErr then takes the packet apart.
 */
#include "cfun-test.h"

#include <cstring>

#include "c-globals.h"
#include "c-library.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"

CFunTest::CFunTest(uint64_t allocSzB, int numGens, int cacheGen)
    : h_(allocSzB, numGens, cacheGen), msp_(h_.msp)
{
    msp_->exnPtr = StaticValue(handle_v);
}

const CFunction* CFunTest::BindRow(const char* lib, const char* fn)
{
    MLValue row = BindFromML(msp_, lib, fn);
    return row == MLUnit ? nullptr : PtrOf<const CFunction>(row);
}

::testing::AssertionResult CFunTest::TableHolds(const CLibrary& lib, const std::vector<ExpectedRow>& rows)
{
    // The expected rows and the table are walked in step, so order counts as well as content. A
    // null name ends the table, which catches both missing and surplus rows.
    const CFunction* f = lib.cfuns;
    for (const ExpectedRow& row : rows) {
        if (f->name == nullptr)
            return ::testing::AssertionFailure() << lib.name << " ends before " << row.name;
        if (strcmp(f->name, row.name) != 0)
            return ::testing::AssertionFailure() << lib.name << " has " << f->name << " where " << row.name << " belongs";
        if (f->fn != row.fn)
            return ::testing::AssertionFailure() << lib.name << "." << row.name << " calls another function";
        if (BindRow(lib.name, row.name) != f)
            return ::testing::AssertionFailure() << "ML code does not bind " << lib.name << "." << row.name << " to its row";
        f++;
    }
    if (f->name != nullptr)
        return ::testing::AssertionFailure() << lib.name << " has " << f->name << " after its last row";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsRaisedSysErr(MLState* msp, MLValue v)
{
    // The boxed test has to come first, because the length is read from the object's descriptor.
    if (!IsBoxed(v) || RecordLength(v) != 3)
        return ::testing::AssertionFailure() << "not a packet: " << v;
    if (RecSel(v, ExnId) != StaticValue(SysErr_id0))
        return ::testing::AssertionFailure() << "not SysErr";
    if (msp->argReg != v || msp->closureReg != StaticValue(handle_v) || msp->pc != RecSel(msp->closureReg, 0))
        return ::testing::AssertionFailure() << "not raised in the handler";
    return ::testing::AssertionSuccess();
}

SysErrInfo ReadSysErr(MLValue packet)
{
    SysErrInfo info;
    std::vector<MLValue> arg = GetFields(RecSel(packet, ExnArg));
    info.message = GetString(arg.at(0));
    // The error number is optional; for NONE, err keeps its initial value.
    if (arg.at(1) != MLNone)
        info.err = GetInt(GetFields(arg[1]).at(0));
    for (MLValue s : GetList(RecSel(packet, ExnTraceback)))
        info.traceback.push_back(GetString(s));
    return info;
}

void EnsureCSymbols()
{
    // Static, so the setup runs once per process however many tests ask for it.
    static bool done = false;
    if (!done) {
        RecordGlobals();
        InitCFunList();
    }
    done = true;
}
