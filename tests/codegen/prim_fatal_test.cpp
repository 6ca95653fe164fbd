// What the operators refuse: each case ends the process through LLVM's
// fatal-error report with a message naming it, where the unit leaves the
// translation undefined or would make code that writes past an object,
// misaligns the allocation pointer or crashes the translation.

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "prim-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace CFG_Prim;

// Declared ahead to break a cycle: FatalCase holds a function that takes a PrimFatal&, while
// PrimFatal's base class is a template over FatalCase. A reference to an incomplete class is
// enough for the function's signature. The lambdas of the table call members of PrimFatal, so the
// table has to stand below the full class definition.
class PrimFatal;

// One row of the table that drives the single parameterized test of this suite. A new refusal is
// covered by adding a row, with no new test body. The row carries what differs between cases: how
// to provoke the report and what the report has to say.
struct FatalCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the name of any other row; GoogleTest stops at registration
    // on an invalid or repeated name.
    const char* name;
    // Called with the running test's own fixture, so the operands and the operator are built in
    // that test's context and not when the table is initialized. The lambdas capture nothing,
    // which lets them sit in a table at namespace scope.
    std::function<void(PrimFatal&)> action;
    // Searched for within the child's standard error, not compared with the whole of it, so text
    // before or after the match does not matter. Characters special to a regular expression need
    // escaping: the descriptor rows write 2\\^64 in the source, which reaches the matcher as
    // 2\^64, because a bare ^ would be an anchor and would not match the caret in the report.
    const char* message;  // a regular expression of the report
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FatalCase. Without it a failing case would be described by a dump of the struct's bytes, as
// GoogleTest has no printer for a struct that holds a std::function.
void PrintTo(const FatalCase& c, std::ostream* os)
{
    *os << c.name;
}

// PrimTest is already a GoogleTest fixture, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second testing::Test base. The using-declarations stand in the
// public part because the table's lambdas are not members and reach gen and v from outside,
// through a PrimFatal&.
class PrimFatal : public PrimTest, public testing::WithParamInterface<FatalCase> {
public:
    using PrimTest::gen;
    using PrimTest::v;
};

// Builds the field list of a RAW_RECORD from sizes in bits, all of kind INT. The sizes go through
// as given, so a row can ask for a field the operator refuses: fields({24}) yields one 24-bit
// field, and fields({32, 32}) yields two, which with a single operand provokes "RAW_RECORD of 2
// fields given 1 operands". The rows call it inside their lambdas, so the types are made when a
// case runs.
std::vector<raw_ty*> fields(std::vector<int> sizes)
{
    std::vector<raw_ty*> f;
    for (int s : sizes) {
        // The order of the sizes is the order of the fields.
        f.push_back(new raw_ty(numkind::INT, s));
    }
    return f;
}

using T = PrimFatal;
// Names at namespace scope can be used in the table's lambdas without a capture. They must be
// constants at compile time and, sharing one auto, of one type. Each stands for an operand that
// t.v() supplies: obj and obj2 are two pointers, f64 a double and f32 a float, as the expected
// reports show. A row that needs another operand type of PrimTest has to add its name here.
constexpr auto obj = PrimTest::obj, obj2 = PrimTest::obj2, i64 = PrimTest::i64, i32 = PrimTest::i32,
               f64 = PrimTest::f64, f32 = PrimTest::f32, i8 = PrimTest::i8;

// A row should break one rule and keep those tested before it, or another report would come first.
// CmpOfZeroBits therefore passes two pointers, which CMP accepts, leaving the size as the fault.
// RAW_LOAD shows two separate size rules: 24 bits is 3 bytes, not a power of two, while 128 bits
// is 16 bytes, a power of two, but over 64 bits. The enumeration rows sit just outside the range,
// such as 0 and 29 for 1 to 28. The digits {1, 0, 0} make 2^64, one more than the largest
// descriptor.
const FatalCase kFatalCases[] = {
    // operations without a translation
    {"PUREOP_17", [](T& t) { t.gen<PURE_ARITH>({t.v(i64), t.v(i64)}, pureop::PUREOP_17, 64); },
     "LLVM ERROR: PUREOP_17 has no translation"},
    {"PUREOP_18", [](T& t) { t.gen<PURE_ARITH>({t.v(i64), t.v(i64)}, pureop::PUREOP_18, 64); },
     "LLVM ERROR: PUREOP_18 has no translation"},
    // enumerations out of range
    {"PureopZero", [](T& t) { t.gen<PURE_ARITH>({t.v(i64), t.v(i64)}, pureop(0), 64); },
     "LLVM ERROR: pureop 0 is not one of 1 to 28"},
    {"Pureop29", [](T& t) { t.gen<PURE_ARITH>({t.v(i64), t.v(i64)}, pureop(29), 64); },
     "LLVM ERROR: pureop 29 is not one of 1 to 28"},
    {"ArithopSix", [](T& t) { t.gen<ARITH>({t.v(i64), t.v(i64)}, arithop(6), 64); },
     "LLVM ERROR: arithop 6 is not one of 1 to 5"},
    {"CmpopSeven", [](T& t) { t.gen<CMP>({t.v(i64), t.v(i64)}, cmpop(7), true, 64); },
     "LLVM ERROR: cmpop 7 is not one of 1 to 6"},
    {"CmpopZero", [](T& t) { t.gen<CMP>({t.v(i64), t.v(i64)}, cmpop(0), false, 64); },
     "LLVM ERROR: cmpop 0 is not one of 1 to 6"},
    {"FcmpopFifteen", [](T& t) { t.gen<FCMP>({t.v(f64), t.v(f64)}, fcmpop(15), 64); },
     "LLVM ERROR: fcmpop 15 is not one of 1 to 14"},
    {"FcmpopZero", [](T& t) { t.gen<FCMP>({t.v(f64), t.v(f64)}, fcmpop(0), 64); },
     "LLVM ERROR: fcmpop 0 is not one of 1 to 14"},
    // sizes
    {"TrappingArithmeticOf16Bits", [](T& t) { t.gen<ARITH>({t.v(i64), t.v(i64)}, arithop::IADD, 16); },
     "LLVM ERROR: ARITH of 16 bits: trapping arithmetic is of 32 or 64 bits"},
    {"ExtendToFewerBits", [](T& t) { t.gen<EXTEND>({t.v(i64)}, true, 64, 32); },
     "LLVM ERROR: EXTEND of an i64 to 32 bits"},
    {"TruncToMoreBits", [](T& t) { t.gen<TRUNC>({t.v(i32)}, 32, 64); },
     "LLVM ERROR: TRUNC of an i32 to 64 bits"},
    {"ExtendOfAFloat", [](T& t) { t.gen<EXTEND>({t.v(f64)}, false, 64, 64); },
     "LLVM ERROR: EXTEND of an operand of type double"},
    {"RawLoadOf24Bits", [](T& t) { t.gen<RAW_LOAD>({t.v(obj), t.v(i64)}, numkind::INT, 24); },
     "LLVM ERROR: RAW_LOAD of 24 bits: a raw access is of a power of two bytes"},
    // every integer size read is of 1 to 64 bits, not taken for an i8
    {"FloatToIntTo65Bits", [](T& t) { t.gen<FLOAT_TO_INT>({t.v(f64)}, rounding_mode::TO_ZERO, 64, 65); },
     "LLVM ERROR: FLOAT_TO_INT to 65 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"ExtendOfAPointerTo65Bits", [](T& t) { t.gen<EXTEND>({t.v(obj)}, true, 64, 65); },
     "LLVM ERROR: EXTEND to 65 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"TruncToZeroBits", [](T& t) { t.gen<TRUNC>({t.v(i8)}, 8, 0); },
     "LLVM ERROR: TRUNC to 0 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"RawLoadOf128Bits", [](T& t) { t.gen<RAW_LOAD>({t.v(obj), t.v(i64)}, numkind::INT, 128); },
     "LLVM ERROR: RAW_LOAD of 128 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"RawSubscriptOf128Bits", [](T& t) { t.gen<RAW_SUBSCRIPT>({t.v(obj), t.v(i64)}, numkind::INT, 128); },
     "LLVM ERROR: RAW_SUBSCRIPT of 128 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"RawSelectOf128Bits", [](T& t) { t.gen<RAW_SELECT>({t.v(obj)}, numkind::INT, 128, 0); },
     "LLVM ERROR: RAW_SELECT of 128 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"RawUpdateOf128Bits",
     [](T& t) { t.gen<RAW_UPDATE>({t.v(obj), t.v(i64), t.v(i64)}, numkind::INT, 128); },
     "LLVM ERROR: RAW_UPDATE of 128 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"CtpopOf65Bits", [](T& t) { t.gen<PURE_ARITH>({t.v(i64)}, pureop::CTPOP, 65); },
     "LLVM ERROR: CTPOP of 65 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"CtlzOfZeroBits", [](T& t) { t.gen<PURE_ARITH>({t.v(i64)}, pureop::CTLZ, 0); },
     "LLVM ERROR: CTLZ of 0 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"CttzOf65Bits", [](T& t) { t.gen<PURE_ARITH>({t.v(i64)}, pureop::CTTZ, 65); },
     "LLVM ERROR: CTTZ of 65 bits in entry1: an integer operation is of 1 to 64 bits"},
    // descriptors
    {"NegativeDescriptor", [](T& t) { t.gen<RECORD>({t.v(obj)}, asdl::integer(-130), false); },
     "LLVM ERROR: RECORD descriptor -130 is outside 0 to 2\\^64 - 1"},
    {"DescriptorOf2To64",
     [](T& t) { t.gen<RAW_RECORD>({}, asdl::integer(false, {1, 0, 0}), 8, std::vector<raw_ty*>{}); },
     "LLVM ERROR: RAW_RECORD descriptor 18446744073709551616 is outside 0 to 2\\^64 - 1"},
    {"RawAllocDescriptor",
     [](T& t) { t.gen<RAW_ALLOC>({}, std::optional<asdl::integer>(asdl::integer(-1)), 8, 8); },
     "LLVM ERROR: RAW_ALLOC descriptor -1 is outside 0 to 2\\^64 - 1"},
    // raw objects
    {"RawRecordFieldOf24Bits", [](T& t) { t.gen<RAW_RECORD>({t.v(i32)}, asdl::integer(0x92), 8, fields({24})); },
     "LLVM ERROR: RAW_RECORD field of 24 bits: fields are of 8, 16, 32 or 64 bits"},
    {"RawRecordWiderOperand", [](T& t) { t.gen<RAW_RECORD>({t.v(i64)}, asdl::integer(0x92), 8, fields({32})); },
     "LLVM ERROR: RAW_RECORD field of 32 bits given an operand of type i64"},
    {"RawRecordPointerInANarrowField",
     [](T& t) { t.gen<RAW_RECORD>({t.v(obj)}, asdl::integer(0x92), 8, fields({32})); },
     "LLVM ERROR: RAW_RECORD field of 32 bits given an operand of type ptr"},
    {"RawRecordNarrowerOperand", [](T& t) { t.gen<RAW_RECORD>({t.v(i8)}, asdl::integer(0x92), 8, fields({64})); },
     "LLVM ERROR: RAW_RECORD field of 64 bits given an operand of type i8"},
    {"RawRecordOperandCount",
     [](T& t) { t.gen<RAW_RECORD>({t.v(i32)}, asdl::integer(0x92), 8, fields({32, 32})); },
     "LLVM ERROR: RAW_RECORD of 2 fields given 1 operands"},
    {"RawUpdatePointerInAByte",
     [](T& t) { t.gen<RAW_UPDATE>({t.v(obj), t.v(i64), t.v(obj2)}, numkind::INT, 8); },
     "LLVM ERROR: RAW_UPDATE of 8 bits given an operand of type ptr"},
    {"RawStoreWiderOperand", [](T& t) { t.gen<RAW_STORE>({t.v(obj), t.v(i64), t.v(i64)}, numkind::INT, 32); },
     "LLVM ERROR: RAW_STORE of 32 bits given an operand of type i64"},
    {"RawAllocOfNegativeLength",
     [](T& t) { t.gen<RAW_ALLOC>({}, std::optional<asdl::integer>(), 8, -16); },
     "LLVM ERROR: RAW_ALLOC of -16 bytes"},
    {"RawAllocAlignmentNotAPowerOfTwo",
     [](T& t) { t.gen<RAW_ALLOC>({}, std::optional<asdl::integer>(asdl::integer(0x92)), 24, 8); },
     "LLVM ERROR: RAW_ALLOC aligned to 24 bytes: an alignment is a power of two"},
    // operand types: each after the conversion its operator makes
    {"CmpOfAWordAndAByte", [](T& t) { t.gen<CMP>({t.v(i64), t.v(i8)}, cmpop::EQ, true, 8); },
     "LLVM ERROR: CMP of 8 bits in entry1: operand 0 is i64, expected i8 or ptr"},
    {"CmpOfZeroBits", [](T& t) { t.gen<CMP>({t.v(obj), t.v(obj2)}, cmpop::EQ, true, 0); },
     "LLVM ERROR: CMP of 0 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"AddOf65Bits", [](T& t) { t.gen<PURE_ARITH>({t.v(obj), t.v(obj2)}, pureop::ADD, 65); },
     "LLVM ERROR: ADD of 65 bits in entry1: an integer operation is of 1 to 64 bits"},
    {"SubOfTwoWidths", [](T& t) { t.gen<PURE_ARITH>({t.v(i32), t.v(i64)}, pureop::SUB, 32); },
     "LLVM ERROR: SUB of 32 bits in entry1: operand 1 is i64, expected i32 or ptr"},
    {"TrappingAddOfADouble", [](T& t) { t.gen<ARITH>({t.v(i64), t.v(f64)}, arithop::IADD, 64); },
     "LLVM ERROR: ARITH of 64 bits in entry1: operand 1 is double, expected i64 or ptr"},
    {"TrappingDivisionByAnI32", [](T& t) { t.gen<ARITH>({t.v(i64), t.v(i32)}, arithop::IDIV, 64); },
     "LLVM ERROR: ARITH of 64 bits in entry1: operand 1 is i32, expected i64 or ptr"},
    {"FloatToIntOfAnInteger", [](T& t) { t.gen<FLOAT_TO_INT>({t.v(i64)}, rounding_mode::TO_ZERO, 64, 64); },
     "LLVM ERROR: FLOAT_TO_INT in entry1: operand 0 is i64, expected float or double"},
    {"FremOfIntegers", [](T& t) { t.gen<PURE_ARITH>({t.v(i64), t.v(i64)}, pureop::FREM, 64); },
     "LLVM ERROR: FREM of 64 bits in entry1: operand 0 is i64, expected double"},
    {"FaddOfAFloatAt64Bits", [](T& t) { t.gen<PURE_ARITH>({t.v(f64), t.v(f32)}, pureop::FADD, 64); },
     "LLVM ERROR: FADD of 64 bits in entry1: operand 1 is float, expected double"},
    // the intrinsic of 64 bits serves every size but 32
    {"FmaOfFloatsAt16Bits", [](T& t) { t.gen<PURE_ARITH>({t.v(f32), t.v(f32), t.v(f32)}, pureop::FMA, 16); },
     "LLVM ERROR: FMA of 16 bits in entry1: operand 0 is float, expected double"},
    {"CtpopOfAByte", [](T& t) { t.gen<PURE_ARITH>({t.v(i8)}, pureop::CTPOP, 8); },
     "LLVM ERROR: CTPOP of 8 bits in entry1: operand 0 is i8, expected i64"},
    {"IntToFloatOfAPointer", [](T& t) { t.gen<INT_TO_FLOAT>({t.v(obj)}, 64, 64); },
     "LLVM ERROR: INT_TO_FLOAT in entry1: operand 0 is ptr, expected an integer"},
    {"FloatToBitsOf16Bits", [](T& t) { t.gen<FLOAT_TO_BITS>({t.v(f32)}, 16); },
     "LLVM ERROR: FLOAT_TO_BITS of 16 bits in entry1: a float is of 32 or 64 bits"},
    {"BitsToFloatOfAPointer", [](T& t) { t.gen<BITS_TO_FLOAT>({t.v(obj)}, 64); },
     "LLVM ERROR: BITS_TO_FLOAT of 64 bits in entry1: operand 0 is ptr, expected i64"},
    {"SignOfADoubleAt32Bits", [](T& t) { t.gen<FSGN>({t.v(f64)}, 32); },
     "LLVM ERROR: FSGN of 32 bits in entry1: operand 0 is double, expected float"},
    {"FcmpOfAFloatAndADouble", [](T& t) { t.gen<FCMP>({t.v(f32), t.v(f64)}, fcmpop::F_OEQ, 32); },
     "LLVM ERROR: FCMP in entry1: operand 1 is double, expected float"},
    {"PeqlOfAnI32", [](T& t) { t.gen<PEQL>({t.v(obj), t.v(i32)}); },
     "LLVM ERROR: PEQL in entry1: operand 1 is i32, expected i64 or ptr"},
    {"SubscriptAtADouble", [](T& t) { t.gen<SUBSCRIPT>({t.v(obj), t.v(f64)}); },
     "LLVM ERROR: SUBSCRIPT in entry1: operand 1 is double, expected an integer or ptr"},
    {"RawLoadAtAPointerOffset", [](T& t) { t.gen<RAW_LOAD>({t.v(obj), t.v(obj2)}, numkind::INT, 32); },
     "LLVM ERROR: RAW_LOAD in entry1: operand 1 is ptr, expected an integer"},
    {"DerefOfADouble", [](T& t) { t.gen<DEREF>({t.v(f64)}); },
     "LLVM ERROR: DEREF in entry1: operand 0 is double, expected ptr or an integer"},
    {"UnboxedAssignOfAnI32", [](T& t) { t.gen<UNBOXED_ASSIGN>({t.v(obj), t.v(i32)}); },
     "LLVM ERROR: UNBOXED_ASSIGN in entry1: operand 1 is i32, expected i64 or ptr"},
    // a tagged integer is an ML value (a word); no other integer or float is
    {"HandlerThatIsNoMLValue", [](T& t) { t.gen<SET_HDLR>({t.v(i32)}); },
     "LLVM ERROR: SET_HDLR in entry1: operand 0 is i32, expected ptr or i64"},
    {"VarThatIsADouble", [](T& t) { t.gen<SET_VAR>({t.v(f64)}); },
     "LLVM ERROR: SET_VAR in entry1: operand 0 is double, expected ptr or i64"},
    {"VarThatIsAByte", [](T& t) { t.gen<SET_VAR>({t.v(i8)}); },
     "LLVM ERROR: SET_VAR in entry1: operand 0 is i8, expected ptr or i64"},
    {"RecordFieldOfADouble", [](T& t) { t.gen<RECORD>({t.v(obj), t.v(f64)}, asdl::integer(0x102), false); },
     "LLVM ERROR: RECORD in entry1: operand 1 is double, expected ptr or an integer"},
    // operand counts
    {"SubscriptOfOneOperand", [](T& t) { t.gen<SUBSCRIPT>({t.v(obj)}); },
     "LLVM ERROR: SUBSCRIPT takes 2 operands, given 1"},
    {"ArithOfThreeOperands", [](T& t) { t.gen<ARITH>({t.v(i64), t.v(i64), t.v(i64)}, arithop::IMUL, 64); },
     "LLVM ERROR: ARITH takes 2 operands, given 3"},
    {"FmaOfTwoOperands", [](T& t) { t.gen<PURE_ARITH>({t.v(f64), t.v(f64)}, pureop::FMA, 64); },
     "LLVM ERROR: FMA takes 3 operands, given 2"},
    {"LimitWithAnOperand", [](T& t) { t.gen<LIMIT>({t.v(obj)}, 16u); },
     "LLVM ERROR: LIMIT takes 0 operands, given 1"},
    {"RawAllocWithAnOperand", [](T& t) { t.gen<RAW_ALLOC>({t.v(i64)}, std::optional<asdl::integer>(), 8, 16); },
     "LLVM ERROR: RAW_ALLOC takes 0 operands, given 1"},
};

// Runs once per row. The action is executed in the child process of the death test, so the
// parent's fixture gets no code from it, and there is no finished module to verify here as there
// is in the tests of working operators.
TEST_P(PrimFatal, EndsTheProcessNamingTheCase)
{
    // Passes if the child both exits with status 1 and prints a matching report. The exit status
    // matters as much as the text: a child killed by a signal, as after a failed assertion or a
    // bad memory access, fails the case, and so does an operator that returns normally.
    EXPECT_EXIT(GetParam().action(*this), testing::ExitedWithCode(1), GetParam().message);
}

// The lambda names a test after its row instead of the row's index, giving for example
// Operators/PrimFatal.EndsTheProcessNamingTheCase/PeqlOfAnI32. A test filter therefore keeps
// selecting the same case when rows are inserted or moved.
INSTANTIATE_TEST_SUITE_P(Operators, PrimFatal, testing::ValuesIn(kFatalCases),
                         [](const testing::TestParamInfo<FatalCase>& i) { return i.param.name; });

} // namespace
