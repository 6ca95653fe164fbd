// "UNIX-Dynload": handles of the program and of a shared library, symbol
// addresses, the loader's errors, and handles that are not open.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <optional>
#include <string>

#include "c-libraries.h"
#include "dl/unix-dynload.h"
#include "lib-test.h"
#include "ml-values.h"

namespace {

class DynloadLib : public LibTest {
protected:
    DynloadLib() : LibTest(UNIX_Dynload_Library.name) {}

    // The path travels as an ML option: null becomes NONE, which asks for the program itself, and
    // a string becomes SOME, built as a one-field tuple. A result of 0 means the open failed, with
    // the reason left for Error.
    uint64_t Open(const char* path, bool lazy = true, bool global = false)
    {
        MLValue p = path != nullptr ? MkTuple(msp_, {MkString(msp_, path)}) : MLNone;
        return GetWord(Call("dlopen", MkTuple(msp_, {p, BoolToML(lazy), BoolToML(global)})));
    }
    uint64_t Sym(uint64_t handle, const char* name)
    {
        return GetWord(Call("dlsym", MkTuple(msp_, {MkWord(msp_, handle), MkString(msp_, name)})));
    }
    void Close(uint64_t handle) { EXPECT_EQ(Call("dlclose", MkWord(msp_, handle)), MLUnit); }
    // Unwraps the option that dlerror returns: NONE becomes nullopt, and SOME's only field is the
    // message. Reading consumes the message, so a test that calls this twice sees nullopt the
    // second time.
    std::optional<std::string> Error()
    {
        MLValue r = Call("dlerror", MLUnit);
        if (r == MLNone) return std::nullopt;
        return GetString(GetFields(r).at(0));
    }
};

TEST_F(DynloadLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(UNIX_Dynload_Library, {
        {"dlopen", _ml_U_Dynload_dlopen},
        {"dlsym", _ml_U_Dynload_dlsym},
        {"dlclose", _ml_U_Dynload_dlclose},
        {"dlerror", _ml_U_Dynload_dlerror},
    }));
}

TEST_F(DynloadLib, TheProgramsHandleFindsNoUnknownName)
{
    uint64_t self = Open(nullptr, true, false);
    EXPECT_NE(self, 0u);
    EXPECT_EQ(Sym(self, "talvo_no_such_symbol"), 0u);
    EXPECT_NE(Error(), std::nullopt);
    // The failed lookup left one message, which the read above took.
    EXPECT_EQ(Error(), std::nullopt);
    Close(self);
}

TEST_F(DynloadLib, ALibrarysSymbolIsItsAddress)
{
    uint64_t libm = Open("libm.so.6", false, true);
    ASSERT_NE(libm, 0u);
    // <cmath> overloads cos, so the typed pointer selects the double version before its address is
    // cast.
    double (*cosFn)(double) = &::cos;
    EXPECT_EQ(Sym(libm, "cos"), reinterpret_cast<uint64_t>(cosFn));
    Close(libm);
}

TEST_F(DynloadLib, AMissingPathGivesZeroAndAReason)
{
    EXPECT_EQ(Open("/no/such/library.so"), 0u);
    std::optional<std::string> why = Error();
    ASSERT_NE(why, std::nullopt);
    EXPECT_NE(why->find("/no/such/library.so"), std::string::npos) << *why;
}

// The loader is never handed a handle without opens left: such handles
// give 0 and "invalid handle", and closing them does nothing.
TEST_F(DynloadLib, HandlesWithoutOpensLeftAreRefused)
{
    uint64_t libm = Open("libm.so.6");
    ASSERT_NE(libm, 0u);
    // Opening the same library again yields the same handle with a second open counted. The first
    // Close therefore leaves one, and Sym still works; the next Close uses up the last.
    EXPECT_EQ(Open("libm.so.6"), libm);
    Close(libm);
    EXPECT_NE(Sym(libm, "cos"), 0u);
    Close(libm);
    EXPECT_EQ(Error(), std::nullopt);

    // In turn: a handle whose opens are used up, zero, and a number that no open returned.
    for (uint64_t handle : {libm, uint64_t(0), uint64_t(0x1234560)}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(Sym(handle, "cos"), 0u);
        EXPECT_EQ(Error(), "invalid handle");
        EXPECT_EQ(Error(), std::nullopt);
        // Close expects unit even for a refused handle, so the refusal shows only in Error.
        Close(handle);
        EXPECT_EQ(Error(), "invalid handle");
    }
    // A newer call that reaches the loader replaces the refusal.
    EXPECT_EQ(Sym(libm, "cos"), 0u);
    EXPECT_EQ(Open("/no/such/library.so"), 0u);
    std::optional<std::string> why = Error();
    ASSERT_NE(why, std::nullopt);
    EXPECT_NE(*why, "invalid handle");
}

}  // namespace
