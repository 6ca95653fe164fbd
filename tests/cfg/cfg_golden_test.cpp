// One row per constructor and product of the CFG form, its bytes and its
// printout written by hand from the wire tables: a field order or tag
// copied wrong into the schema shows up here, which no writer generated
// from the same schema could reveal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg-test-util.hpp"

namespace {

using cfgtest_util::hexBytes;
using cfgtest_util::ReadBack;
using cfgtest_util::readBack;

// Ties a hand-written byte string to the text its value must print as. The rows have different C++
// types but share one vector, because a row holds a plain function pointer whose signature doesn't
// mention the type read.
struct Golden {
    // Only used to label failures; the type that is really read is fixed by the function pointer.
    const char* type;
    // Points to an instantiation of readBack, which reads the value, prints it and writes it again
    // in one call, so a row can be checked three ways.
    ReadBack (*read)(const std::string&);
    // Bytes must be separated by spaces, since hexBytes converts one word at a time: "01 02" gives
    // two bytes, but "0102" would be parsed as one number and cut down to the single byte 02.
    const char* hex;
    const char* printout;
};

// Takes the type once, so that the label and the reader can't disagree. For a constructor of a
// sum, T is the sum's base type, because its read consumes the tag and picks the constructor.
// Commas inside the string literals don't split the macro's arguments.
#define ROW(T, hex, printout) {#T, &readBack<T>, hex, printout}

// A sum value starts with its constructor's tag, a product directly with its first field. Lists
// start with a count, strings with a length, booleans are 01 for false and 02 for true, and an
// option is 00 or 01 followed by the value. The RAW_RECORD row "03 05 10 02 01 40 40 02 08" is
// thus tag 3, desc 5, align 16, two fields, then INT with 64 and FLT with 8. Integer fields differ
// in encoding by type: 32 is "40 20" as a size but "20 20" as a label name, so a new row must use
// the form of its field.
const std::vector<Golden> goldenRows = {
    // CTypes
    ROW(CTypes::c_type, "01", "C_void"),
    ROW(CTypes::c_type, "02", "C_float"),
    ROW(CTypes::c_type, "03", "C_double"),
    ROW(CTypes::c_type, "04", "C_long_double"),
    ROW(CTypes::c_type, "05 03", "C_unsigned(intKind=C_INT)"),
    ROW(CTypes::c_type, "06 01", "C_signed(intKind=C_CHAR)"),
    ROW(CTypes::c_type, "07", "C_PTR"),
    ROW(CTypes::c_type, "08 03 05", "C_ARRAY(elem=C_double, count=5)"),
    ROW(CTypes::c_type, "09 02 01 07", "C_STRUCT(fields=[C_void, C_PTR])"),
    ROW(CTypes::c_type, "09 00", "C_STRUCT(fields=[])"),
    ROW(CTypes::c_type, "0A 02 05 02 02", "C_UNION(fields=[C_unsigned(intKind=C_SHORT), C_float])"),
    ROW(CTypes::c_proto, "01 63 01 00", "c_proto(conv=\"c\", result=C_void, params=[])"),
    ROW(CTypes::c_proto, "00 02 01 03", "c_proto(conv=\"\", result=C_float, params=[C_double])"),

    // CFG_Prim
    ROW(CFG_Prim::raw_ty, "01 40 40", "raw_ty(kind=INT, size=64)"),
    ROW(CFG_Prim::alloc, "01", "SPECIAL"),
    ROW(CFG_Prim::alloc, "02 05 02", "RECORD(desc=5, flag=true)"),
    ROW(CFG_Prim::alloc, "02 45 01", "RECORD(desc=-5, flag=false)"),
    ROW(CFG_Prim::alloc, "03 05 10 02 01 40 40 02 08",
        "RAW_RECORD(desc=5, align=16, fields=[raw_ty(kind=INT, size=64), raw_ty(kind=FLT, size=8)])"),
    ROW(CFG_Prim::alloc, "04 00 08 10", "RAW_ALLOC(desc=NONE, align=8, len=16)"),
    ROW(CFG_Prim::alloc, "04 01 05 10 18", "RAW_ALLOC(desc=5, align=16, len=24)"),
    ROW(CFG_Prim::arith, "01 03 40 40", "ARITH(oper=IMUL, size=64)"),
    ROW(CFG_Prim::arith, "02 01 40 40 40 20", "FLOAT_TO_INT(mode=TO_NEAREST, from=64, to=32)"),
    ROW(CFG_Prim::pure, "01 0D 40 40", "PURE_ARITH(oper=AND, size=64)"),
    ROW(CFG_Prim::pure, "01 1C 40 20", "PURE_ARITH(oper=SQRT, size=32)"),
    ROW(CFG_Prim::pure, "02 01 40 20 40 40", "EXTEND(isSigned=false, from=32, to=64)"),
    ROW(CFG_Prim::pure, "03 40 40 40 20", "TRUNC(from=64, to=32)"),
    ROW(CFG_Prim::pure, "04 40 20 40 40", "INT_TO_FLOAT(from=32, to=64)"),
    ROW(CFG_Prim::pure, "05 40 40", "FLOAT_TO_BITS(size=64)"),
    ROW(CFG_Prim::pure, "06 40 20", "BITS_TO_FLOAT(size=32)"),
    ROW(CFG_Prim::pure, "07", "PURE_SUBSCRIPT"),
    ROW(CFG_Prim::pure, "08 01 10", "PURE_RAW_SUBSCRIPT(kind=INT, size=16)"),
    ROW(CFG_Prim::pure, "09 02 40 40 08", "RAW_SELECT(kind=FLT, size=64, offset=8)"),
    ROW(CFG_Prim::looker, "01", "DEREF"),
    ROW(CFG_Prim::looker, "02", "SUBSCRIPT"),
    ROW(CFG_Prim::looker, "03 01 08", "RAW_SUBSCRIPT(kind=INT, size=8)"),
    ROW(CFG_Prim::looker, "04 02 40 20", "RAW_LOAD(kind=FLT, size=32)"),
    ROW(CFG_Prim::looker, "05", "GET_HDLR"),
    ROW(CFG_Prim::looker, "06", "GET_VAR"),
    ROW(CFG_Prim::setter, "01", "UNBOXED_UPDATE"),
    ROW(CFG_Prim::setter, "02", "UPDATE"),
    ROW(CFG_Prim::setter, "03", "UNBOXED_ASSIGN"),
    ROW(CFG_Prim::setter, "04", "ASSIGN"),
    ROW(CFG_Prim::setter, "05 01 40 40", "RAW_UPDATE(kind=INT, size=64)"),
    ROW(CFG_Prim::setter, "06 02 40 20", "RAW_STORE(kind=FLT, size=32)"),
    ROW(CFG_Prim::setter, "07", "SET_HDLR"),
    ROW(CFG_Prim::setter, "08", "SET_VAR"),
    ROW(CFG_Prim::branch, "01 03 02 40 40", "CMP(oper=LT, isSigned=true, size=64)"),
    ROW(CFG_Prim::branch, "02 0E 40 40", "FCMP(oper=F_UEQ, size=64)"),
    ROW(CFG_Prim::branch, "03 40 20", "FSGN(size=32)"),
    ROW(CFG_Prim::branch, "04", "PEQL"),
    ROW(CFG_Prim::branch, "05", "PNEQ"),
    ROW(CFG_Prim::branch, "06 60 00", "LIMIT(amount=8192)"),

    // CFG: types and expressions
    ROW(CFG::ty, "01", "LABt"),
    ROW(CFG::ty, "02", "PTRt"),
    ROW(CFG::ty, "03", "TAGt"),
    ROW(CFG::ty, "04 40 40", "NUMt(size=64)"),
    ROW(CFG::ty, "05 40 20", "FLTt(size=32)"),
    ROW(CFG::exp, "01 05", "VAR(name=5)"),
    ROW(CFG::exp, "02 20 20", "LABEL(name=32)"),
    ROW(CFG::exp, "03 45 40 40", "NUM(value=-5, size=64)"),
    ROW(CFG::exp, "04 02 01 01 07", "LOOKER(oper=SUBSCRIPT, args=[VAR(name=7)])"),
    ROW(CFG::exp, "05 07 02 01 01 03 00 08",
        "PURE(oper=PURE_SUBSCRIPT, args=[VAR(name=1), NUM(value=0, size=8)])"),
    ROW(CFG::exp, "06 02 01 05", "SELECT(index=2, arg=VAR(name=5))"),
    ROW(CFG::param, "05 03", "param(name=5, type=TAGt)"),

    // CFG: statements
    ROW(CFG::stm, "01 01 05 07 02 05 02 00",
        "LET(rhs=VAR(name=5), var=param(name=7, type=PTRt), next=GOTO(label=2, args=[]))"),
    ROW(CFG::stm, "02 02 05 01 01 01 01 09 05 02 00",
        "ALLOC(oper=RECORD(desc=5, flag=false), args=[VAR(name=1)], result=9, "
        "next=GOTO(label=2, args=[]))"),
    ROW(CFG::stm, "03 01 05 01 01 06 01 02",
        "APPLY(fn=VAR(name=5), args=[VAR(name=6)], argTys=[PTRt])"),
    ROW(CFG::stm, "04 02 03 00 02 03 04 40 40",
        "THROW(fn=LABEL(name=3), args=[], argTys=[TAGt, NUMt(size=64)])"),
    ROW(CFG::stm, "05 02 01 01 04", "GOTO(label=2, args=[VAR(name=4)])"),
    ROW(CFG::stm, "06 01 05 02 05 01 00 05 02 00",
        "SWITCH(arg=VAR(name=5), cases=[GOTO(label=1, args=[]), GOTO(label=2, args=[])])"),
    ROW(CFG::stm, "06 01 05 00", "SWITCH(arg=VAR(name=5), cases=[])"),
    ROW(CFG::stm, "07 04 02 01 01 01 02 40 FA 05 01 00 05 02 00",
        "BRANCH(oper=PEQL, args=[VAR(name=1), VAR(name=2)], prob=250, "
        "ifTrue=GOTO(label=1, args=[]), ifFalse=GOTO(label=2, args=[]))"),
    ROW(CFG::stm, "08 01 01 40 40 02 01 01 01 02 03 04 40 40 05 02 01 01 03",
        "ARITH(oper=ARITH(oper=IADD, size=64), args=[VAR(name=1), VAR(name=2)], "
        "result=param(name=3, type=NUMt(size=64)), next=GOTO(label=2, args=[VAR(name=3)]))"),
    ROW(CFG::stm, "09 04 02 01 01 01 02 05 02 00",
        "SETTER(oper=ASSIGN, args=[VAR(name=1), VAR(name=2)], next=GOTO(label=2, args=[]))"),
    ROW(CFG::stm, "0A 01 01 01 02 08 09 05 02 00",
        "CALLGC(roots=[VAR(name=1)], newRoots=[8, 9], next=GOTO(label=2, args=[]))"),
    ROW(CFG::stm, "0B 02 00 00 01 00 00 00 00 05 02 00",
        "RCC(flag=true, name=\"\", proto=c_proto(conv=\"\", result=C_void, params=[]), args=[], "
        "paramsA=[], paramsB=[], next=GOTO(label=2, args=[]))"),
    ROW(CFG::stm, "0B 01 01 66 00 01 00 01 01 07 01 02 01 01 03 02 05 02 00",
        "RCC(flag=false, name=\"f\", proto=c_proto(conv=\"\", result=C_void, params=[]), "
        "args=[VAR(name=7)], paramsA=[param(name=2, type=LABt)], "
        "paramsB=[param(name=3, type=PTRt)], next=GOTO(label=2, args=[]))"),

    // CFG: fragments, clusters, the unit
    ROW(CFG::frag, "04 03 01 05 02 05 03 00",
        "frag(kind=INTERNAL_FRAGMENT, label=3, params=[param(name=5, type=PTRt)], "
        "body=GOTO(label=3, args=[]))"),
    ROW(CFG::frag, "09 03 00 05 03 00",
        "frag(kind=9, label=3, params=[], body=GOTO(label=3, args=[]))"),
    ROW(CFG::attrs, "05 01 02 01",
        "attrs(attrInt=5, needsBasePtr=false, attrBool2=true, attrBool3=false)"),
    ROW(CFG::cluster, "01 02 01 01 01 01 01 00 05 01 00",
        "cluster(attrs=attrs(attrInt=1, needsBasePtr=true, attrBool2=false, attrBool3=false), "
        "frags=[frag(kind=STANDARD_FUNCTION, label=1, params=[], body=GOTO(label=1, args=[]))])"),
    ROW(CFG::comp_unit, "01 6D 00 01 01 01 01 01 01 00 03 01 05 00 00 00",
        "comp_unit(moduleName=\"m\", entry=cluster(attrs=attrs(attrInt=0, needsBasePtr=false, "
        "attrBool2=false, attrBool3=false), frags=[frag(kind=STANDARD_FUNCTION, label=1, "
        "params=[], body=APPLY(fn=VAR(name=5), args=[], argTys=[]))]), fns=[])"),
};

#undef ROW

// Three independent checks per row: the printout finds swapped or misnamed fields, the count finds
// a reader that stops early or late, and the rewritten bytes hold the test writer to the same
// tables. A mismatch lets the loop go on, but bytes with an invalid tag make the reader end the
// process, so the rows after it don't run.
TEST(CfgGolden, EachConstructorReadsAsTheTablesSay)
{
    for (const Golden& row : goldenRows) {
        // Names the row in failure messages, which would otherwise all point at the same lines of
        // the loop.
        SCOPED_TRACE(std::string(row.type) + " " + row.hex);
        const std::string bytes = hexBytes(row.hex);
        const ReadBack r = row.read(bytes);
        EXPECT_EQ(r.printout, row.printout);
        // Needed besides the printout, which can't show that bytes were left over: the row "03 40
        // 20" must take 3 bytes, not 2.
        EXPECT_EQ(r.consumed, bytes.size());
        // every row is in the shortest form, which the writer also makes
        EXPECT_EQ(r.rewritten, bytes);
    }
}

// Bytes after the root value are never looked at.
TEST(CfgGolden, TrailingBytesAreLeftUnread)
{
    // These are the 16 bytes of the comp_unit row: name "m", four attribute bytes, one fragment
    // whose body is an APPLY, and a last 00 for the empty list of further clusters. That final
    // count tells the reader where to stop, without any end marker.
    const std::string unit = hexBytes("01 6D 00 01 01 01 01 01 01 00 03 01 05 00 00 00");
    // The input is 18 bytes long, yet the count must stay at 16 and the rewritten bytes must lack
    // the two FF.
    const ReadBack r = readBack<CFG::comp_unit>(unit + hexBytes("FF FF"));
    EXPECT_EQ(r.consumed, unit.size());
    EXPECT_EQ(r.rewritten, unit);
}

// Enumeration bytes are kept as they come, inside their list or not.
TEST(CfgGolden, EnumerationBytesAreKeptUnchecked)
{
    // An enumeration value takes one raw byte, read as unsigned: FF becomes 255, not -1. A value
    // without a name prints as its number, which is how these rows show that it was kept.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"01 00 40 40", "PURE_ARITH(oper=0, size=64)"},
        {"01 1D 40 40", "PURE_ARITH(oper=29, size=64)"},
        {"08 FF 08", "PURE_RAW_SUBSCRIPT(kind=255, size=8)"},
    };
    // The hex text is streamed into the assertion to tell which row failed.
    for (const auto& [hex, printout] : rows) {
        EXPECT_EQ(readBack<CFG_Prim::pure>(hexBytes(hex)).printout, printout) << hex;
    }
    // Only the operator byte 07 goes unchecked here. The 01 after it is a boolean, where a byte
    // other than 01 or 02 would end the process.
    EXPECT_EQ(readBack<CFG_Prim::branch>(hexBytes("01 07 01 40 40")).printout,
              "CMP(oper=7, isSigned=false, size=64)");
    // C8 is a complete value here. Read as a variable-length integer its high bits would ask for
    // further bytes, so this also shows that the enumeration isn't read in that form.
    EXPECT_EQ(readBack<CTypes::c_type>(hexBytes("05 C8")).printout, "C_unsigned(intKind=200)");
    // Dereferencing the unique_ptr gives the reader an lvalue stream, which a plain temporary
    // would not be. The stream lives until the end of the full expression, so it outlasts the
    // read.
    std::unique_ptr<CFG_Prim::pure> p(CFG_Prim::pure::read(*std::make_unique<asdl::memory_instream>(
        hexBytes("01 C8 40 40"))));
    // Looks at the stored member instead of the printout. The downcast is valid because the tag
    // byte 01 selects PURE_ARITH.
    EXPECT_EQ(static_cast<int>(static_cast<CFG_Prim::PURE_ARITH&>(*p).oper), 200);
}

TEST(CfgGolden, LambdaVariables)
{
    // The top three bits of the first byte count the bytes that follow, and its low five bits are
    // the highest bits of the value. "3F FF" has one more byte and gives 0x1FFF = 8191; 8192 needs
    // 14 bits and so moves to three bytes. The rows sit on both sides of such length changes, go
    // past 32 bits, and end at 2^61 - 1, the largest value that seven further bytes can hold.
    const std::vector<std::pair<const char*, LambdaVar::lvar>> rows = {
        {"00", 0},
        {"1F", 31},
        {"20 20", 32},
        {"3F FF", 8191},
        {"40 20 00", 8192},
        {"7F FF FF FF", 536870911},
        {"80 20 00 00 00", 536870912},
        {"80 80 00 00 00", 2147483648LL},
        {"9F FF FF FF FF", 137438953471LL},
        {"FF FF FF FF FF FF FF FF", 2305843009213693951LL},
    };
    for (const auto& [hex, value] : rows) {
        SCOPED_TRACE(hex);
        const std::string bytes = hexBytes(hex);
        // A fresh stream per row makes the count start at zero; it must be asked for after the
        // read below.
        cfgtest_util::CountingStream s(bytes);
        EXPECT_EQ(LambdaVar::read_lvar(s.stream()), value);
        EXPECT_EQ(s.consumed(), bytes.size());
        asdl::memory_outstream os;
        talvo::cfgtest::write_lvar(os, value);
        // Holds only for the shortest form of a value, so longer forms can't be rows of this
        // table.
        EXPECT_EQ(os.get_pickle(), bytes);
    }
    // a longer form than needed reads the same value
    asdl::memory_instream longer(hexBytes("20 05"));
    // "20 05" announces one further byte and has zero high bits, giving 0 * 256 + 5 = 5. The
    // writer would make "05" of it, so it is only read here.
    EXPECT_EQ(LambdaVar::read_lvar(longer), 5);
}

// A sequence is a count followed by that many variables: "02 01 02" is two elements, 1 and 2, and
// a count of 00 gives an empty vector with nothing more to read.
TEST(CfgGolden, LambdaVariableSequences)
{
    asdl::memory_instream empty(hexBytes("00"));
    EXPECT_TRUE(LambdaVar::read_lvar_seq(empty).empty());
    asdl::memory_instream two(hexBytes("02 01 02"));
    // The parentheses around the expected vector keep the preprocessor from splitting the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(LambdaVar::read_lvar_seq(two), (std::vector<LambdaVar::lvar>{1, 2}));
}

} // namespace
