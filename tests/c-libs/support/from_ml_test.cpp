// The shape of a library's tests: its rows bound by name from ML code and
// called through the glue and the run loop, with ml_tail_call for a result
// and ml_catch for a raised SysErr; a table of cases may call the row's
// function directly.  TALVO-RunT's rows stand in for any library's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "c-library.h"
#include "cfun-test.h"
#include "ml-harness.h"
#include "ml-values.h"

namespace {

constexpr const char* Lib = "TALVO-RunT";

class RowFromML : public CFunTest {};

TEST_F(RowFromML, BindsARowByNameAndCallsIt)
{
    const CFunction* record1 = BindRow(Lib, "record1");
    ASSERT_NE(record1, nullptr);
    EXPECT_STREQ(record1->name, "record1");
    MLValue rec = CallFromML(msp_, ml_tail_call, *record1, MkInt(5));
    EXPECT_EQ(GetFields(rec), std::vector<MLValue>{MkInt(5)});
    EXPECT_EQ(BindRow(Lib, "no-such-function"), nullptr);
}

TEST_F(RowFromML, ReadsTheSysErrARowRaises)
{
    const CFunction* concat = BindRow(Lib, "recordConcat");
    ASSERT_NE(concat, nullptr);
    auto notRecords = [&] { return MkTuple(msp_, {MkInt(1), MkTuple(msp_, {MkInt(2)})}); };

    // Called directly, before ML code has changed the handler that the
    // fixture installed and IsRaisedSysErr looks for.
    MLValue packet = concat->fn(msp_, notRecords());
    EXPECT_TRUE(IsRaisedSysErr(msp_, packet));

    Caught c = ReadCaught(CallFromML(msp_, ml_catch, *concat, notRecords()));
    ASSERT_TRUE(c.raised);
    SysErrInfo e = ReadSysErr(c.value);
    EXPECT_EQ(e.message, "recordconcat: not a record");
    EXPECT_EQ(e.err, std::nullopt);
    EXPECT_EQ(e.traceback, std::vector<std::string>{"<record-concat>"});
}

}  // namespace
