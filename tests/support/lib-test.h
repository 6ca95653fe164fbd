// The fixture of a library's tests that call its functions by name, as ML
// code does: each call binds (library, function) through RunVec.bind_cfun
// and calls the row through RunVec.callc, so the glue and the run loop
// (and their collection at the end) take part.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "cfun-test.h"
#include "ml-base.h"
#include "ml-harness.h"

// Keeps a value held in C++ up to date across the collections of ML runs
// (a CRoots slot) for its scope.
class ScopedRoot {
public:
    explicit ScopedRoot(MLValue* v);
    ~ScopedRoot();
    ScopedRoot(const ScopedRoot&) = delete;
    ScopedRoot& operator=(const ScopedRoot&) = delete;
};

// Whether e carries the text and number of errno err and the traceback
// [location].
::testing::AssertionResult IsErrno(const SysErrInfo& e, int err, const char* location);
// Whether e carries the given message, NONE and the traceback [location].
::testing::AssertionResult IsSysErr(const SysErrInfo& e, const char* message, const char* location);

class LibTest : public CFunTest {
protected:
    explicit LibTest(const char* lib) : lib_(lib) {}

    // The function's result; a failure of the test when it raises or the
    // name is unbound.
    MLValue Call(const char* fn, MLValue arg);
    // The SysErr the function raises; a failure of the test when it
    // returns instead.
    SysErrInfo Raises(const char* fn, MLValue arg);
    // The function applied to arg without ML code: nothing of the run loop
    // runs after it (no collection, no delivery of a caught signal).  The
    // row is bound first.
    MLValue Direct(const char* fn, MLValue arg);
    // Direct, from only the room the run loop promises: after a collection
    // that makes space, LeaveOnlyCallRoom (call-room.h).  RoomKept() then
    // tells whether the function stayed within it.
    MLValue InRoom(const char* fn, MLValue arg);
    ::testing::AssertionResult RoomKept();

    // Arguments.
    MLValue Str(std::string_view s);
    MLValue Wd(uint64_t w);
    MLValue Tup(std::initializer_list<MLValue> fields);

    const char* lib_;

private:
    // The row, bound by ML code while arg is kept up to date.
    const CFunction* Bind(const char* fn, MLValue* arg);
    // What ml_catch reports; nothing when the name is unbound.
    std::optional<Caught> CallCaught(const char* fn, MLValue arg);
};
