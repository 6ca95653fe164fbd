/*
 * Calls a library function by name in three ways: through ML code that catches what it raises
 * (Call, Raises), directly from C++ (Direct), or directly with little allocation space left
 * (InRoom). Each way first binds the name by running ML code, with the argument registered as a
 * root. An unbound name fails the test without stopping it, and a substitute value is returned.
 */
#include "lib-test.h"

#include <cstring>
#include <stdexcept>

#include "c-library.h"
#include "call-room.h"
#include "gc.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-values.h"

// Registers the address of the variable, not its value, so v must outlive this object.
ScopedRoot::ScopedRoot(MLValue* v)
{
    if (NumCRoots == MaxCRoots)
        throw std::length_error("ScopedRoot: every CRoots slot is taken");
    CRoots[NumCRoots++] = v;
}

// Drops the last slot, whichever it is, so roots must end in the reverse order of their creation,
// as nested scopes do.
ScopedRoot::~ScopedRoot() { NumCRoots--; }

const CFunction* LibTest::Bind(const char* fn, MLValue* arg)
{
    // Binding runs ML code, whose end collects: arg, built by the caller,
    // must follow the objects it moves.
    ScopedRoot root(arg);
    const CFunction* row = BindRow(lib_, fn);
    if (row == nullptr)
        ADD_FAILURE() << lib_ << "." << fn << " is not bound";
    return row;
}

// Takes arg by value and passes its address to Bind, so the call uses the argument as the
// collection left it.
std::optional<Caught> LibTest::CallCaught(const char* fn, MLValue arg)
{
    const CFunction* row = Bind(fn, &arg);
    if (row == nullptr)
        return std::nullopt;
    return ReadCaught(CallFromML(msp_, ml_catch, *row, arg));
}

MLValue LibTest::Direct(const char* fn, MLValue arg)
{
    const CFunction* row = Bind(fn, &arg);
    return row == nullptr ? MLUnit : row->fn(msp_, arg);
}

MLValue LibTest::InRoom(const char* fn, MLValue arg)
{
    const CFunction* row = Bind(fn, &arg);
    if (row == nullptr)
        return MLUnit;
    // The order matters: binding may use up space, so the collection follows it, with arg as a
    // root. Nothing may allocate between LeaveOnlyCallRoom and the call, or the function would
    // start with less than the promised room.
    InvokeGCWithRoots(msp_, 0, &arg, nullptr);
    LeaveOnlyCallRoom(msp_);
    return row->fn(msp_, arg);
}

::testing::AssertionResult LibTest::RoomKept() { return ::RoomKept(msp_); }

MLValue LibTest::Call(const char* fn, MLValue arg)
{
    std::optional<Caught> c = CallCaught(fn, arg);
    if (!c)
        return MLUnit;
    if (c->raised) {
        ADD_FAILURE() << lib_ << "." << fn << " raised \"" << ReadSysErr(c->value).message << "\"";
        return MLUnit;
    }
    return c->value;
}

SysErrInfo LibTest::Raises(const char* fn, MLValue arg)
{
    std::optional<Caught> c = CallCaught(fn, arg);
    if (!c)
        return SysErrInfo{"<unbound>", {}, {}};
    if (!c->raised) {
        ADD_FAILURE() << lib_ << "." << fn << " returned instead of raising";
        return SysErrInfo{"<returned>", {}, {}};
    }
    return ReadSysErr(c->value);
}

MLValue LibTest::Str(std::string_view s) { return MkString(msp_, s); }

MLValue LibTest::Wd(uint64_t w) { return MkWord(msp_, w); }

MLValue LibTest::Tup(std::initializer_list<MLValue> fields) { return MkTuple(msp_, fields); }

namespace {

// What a SysErr carries, for a failure message.
std::string Describe(const SysErrInfo& e)
{
    std::string d = "SysErr \"" + e.message + "\" with " + (e.err ? "errno " + std::to_string(*e.err) : "NONE") + " at";
    for (const std::string& t : e.traceback)
        d += " " + t;
    return d;
}

}  // namespace

::testing::AssertionResult IsErrno(const SysErrInfo& e, int err, const char* location)
{
    // Compared as a whole vector, so a traceback with further entries does not match.
    std::vector<std::string> traceback{location};
    if (e.err == err && e.message == strerror(err) && e.traceback == traceback)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(e) << "; expected errno " << err << " (" << strerror(err)
                                         << ") at " << location;
}

::testing::AssertionResult IsSysErr(const SysErrInfo& e, const char* message, const char* location)
{
    std::vector<std::string> traceback{location};
    if (e.message == message && !e.err && e.traceback == traceback)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(e) << "; expected \"" << message << "\" with NONE at "
                                         << location;
}
