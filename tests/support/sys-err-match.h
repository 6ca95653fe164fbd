// What ML code caught (ml_catch) compared with the SysErr a C function
// should raise: a given message with NONE, or the text of an errno with
// SOME errno, and the function's location as the traceback.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cfun-test.h"
#include "ml-harness.h"

inline ::testing::AssertionResult RaisedSysErr(const Caught& c, const std::string& message,
                                               std::optional<int64_t> err, const std::string& location)
{
    if (!c.raised) return ::testing::AssertionFailure() << "nothing was raised";
    SysErrInfo e = ReadSysErr(c.value);
    if (e.message != message || e.err != err || e.traceback != std::vector<std::string>{location}) {
        return ::testing::AssertionFailure()
               << "SysErr (\"" << e.message << "\", " << (e.err ? "SOME " + std::to_string(*e.err) : "NONE")
               << ") at " << (e.traceback.empty() ? "nowhere" : e.traceback[0]) << ", expected (\"" << message
               << "\", " << (err ? "SOME " + std::to_string(*err) : "NONE") << ") at " << location;
    }
    return ::testing::AssertionSuccess();
}

// SysErr with the text of errno err and SOME err.
inline ::testing::AssertionResult RaisedErrno(const Caught& c, int err, const std::string& location)
{
    return RaisedSysErr(c, strerror(err), err, location);
}
