#include "lib-test.h"

#include <cstring>
#include <stdexcept>

#include "c-library.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-values.h"

ScopedRoot::ScopedRoot(MLValue* v)
{
    if (NumCRoots == MaxCRoots)
        throw std::length_error("ScopedRoot: every CRoots slot is taken");
    CRoots[NumCRoots++] = v;
}

ScopedRoot::~ScopedRoot() { NumCRoots--; }

std::optional<Caught> LibTest::CallCaught(const char* fn, MLValue arg)
{
    const CFunction* row;
    {
        // Binding runs ML code, whose end collects: arg, built by the
        // caller, must follow the objects it moves.
        ScopedRoot root(&arg);
        row = BindRow(lib_, fn);
    }
    if (row == nullptr) {
        ADD_FAILURE() << lib_ << "." << fn << " is not bound";
        return std::nullopt;
    }
    return ReadCaught(CallFromML(msp_, ml_catch, *row, arg));
}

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

::testing::AssertionResult IsErrno(const SysErrInfo& e, int err, const char* location)
{
    std::vector<std::string> traceback{location};
    if (e.err == err && e.message == strerror(err) && e.traceback == traceback)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "SysErr \"" << e.message << "\" with ";
    if (e.err)
        failure << "errno " << *e.err;
    else
        failure << "no errno";
    failure << " at";
    for (const std::string& t : e.traceback)
        failure << " " << t;
    return failure << "; expected errno " << err << " (" << strerror(err) << ") at " << location;
}
