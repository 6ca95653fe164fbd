// record1 and recordConcat.
#include <gtest/gtest.h>

#include <vector>

#include "cfun-test.h"
#include "heap-check.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "talvo-runtime/talvo-runt.h"

namespace {

// Calls record1 and recordConcat directly on arguments built in the ML heap, and checks the
// descriptor of a result as well as its fields. Concatenation is tried with unit, which passes the
// other operand through, with two records, whose fields are joined in order, and with operands
// that are no records and raise SysErr.
class Records : public CFunTest {};

TEST_F(Records, Record1HoldsItsArgument)
{
    for (MLValue v : {MkInt(7), MLUnit, MkString(msp_, "x")}) {
        MLValue r = _ml_RunT_record1(msp_, v);
        EXPECT_EQ(ObjDesc(r), MakeDesc(1, TagRecord));
        EXPECT_EQ(GetFields(r), std::vector<MLValue>{v});
    }
}

TEST_F(Records, ConcatWithUnitIsTheOtherOperandUnchanged)
{
    MLValue rec = MkTuple(msp_, {MkInt(1), MkInt(2)});
    // Whatever the other operand is, even no record at all.
    for (MLValue x : {rec, MkInt(5), MkString(msp_, "s"), MLUnit}) {
        // The values themselves are compared, so for a heap object the same pointer must come back
        // and an equal copy would fail.
        EXPECT_EQ(_ml_RunT_recordconcat(msp_, MkTuple(msp_, {MLUnit, x})), x);
        EXPECT_EQ(_ml_RunT_recordconcat(msp_, MkTuple(msp_, {x, MLUnit})), x);
    }
}

TEST_F(Records, ConcatAppendsTheFields)
{
    using Ints = std::vector<int64_t>;
    struct Case {
        Ints a, b;
    };
    const Case cases[] = {
        {{1, 2}, {3}},
        {{1}, {2}},
        {{1, 2, 3}, {4, 5}},
        {Ints(300, 1), Ints(300, 2)},  // larger than an object at the allocation pointer
    };
    auto mk = [&](const Ints& v) {
        std::vector<MLValue> f;
        for (int64_t n : v)
            f.push_back(MkInt(n));
        return MkTuple(msp_, f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.size() + c.b.size());
        MLValue r = _ml_RunT_recordconcat(msp_, MkTuple(msp_, {mk(c.a), mk(c.b)}));
        Ints got;
        for (MLValue f : GetFields(r))
            got.push_back(GetInt(f));
        // The fields of a come before those of b: {1, 2} and {3} give {1, 2, 3}, under a record
        // descriptor of length 3.
        Ints expected = c.a;
        expected.insert(expected.end(), c.b.begin(), c.b.end());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(ObjDesc(r), MakeDesc(expected.size(), TagRecord));
    }
    // Checked after the 600-field result too, so a large object made wrongly is found here; an
    // empty string means no fault was found.
    EXPECT_EQ(CheckHeap(msp_), "");
}

TEST_F(Records, ConcatOfANonRecordRaisesSysErr)
{
    MLValue rec = MkTuple(msp_, {MkInt(1), MkInt(2)});
    // An unboxed integer, a string, a ref cell and a static value: asking only whether an operand
    // is a pointer would let three of the four through.
    const MLValue others[] = {MkInt(3), MkString(msp_, "abc"), MkRef(msp_, MkInt(1)), StaticValue(handle_v)};
    for (MLValue x : others) {
        for (bool recFirst : {true, false}) {
            SCOPED_TRACE(recFirst ? "record first" : "record second");
            // Each value is tried on both sides, as a check of one operand alone would pass half
            // of the cases.
            MLValue pair = recFirst ? MkTuple(msp_, {rec, x}) : MkTuple(msp_, {x, rec});
            MLValue r = _ml_RunT_recordconcat(msp_, pair);
            ASSERT_TRUE(IsRaisedSysErr(msp_, r));
            SysErrInfo e = ReadSysErr(r);
            EXPECT_EQ(e.message, "recordconcat: not a record");
            // The refusal comes from the library's own check and not from a system call, so it
            // carries no error number.
            EXPECT_FALSE(e.err.has_value());
            EXPECT_EQ(e.traceback, std::vector<std::string>{"<record-concat>"});
        }
    }
}

}  // namespace
