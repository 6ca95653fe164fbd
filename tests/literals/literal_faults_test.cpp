// Programs that cannot be run end the process with a message that names
// what is wrong and where, and nothing is read or written out of bounds.
#include <gtest/gtest.h>

#include "lit-asm.h"
#include "runtime-globals.h"
#include "test-heap.h"

namespace {

// A program as plain bytes, so that one table type serves both formats and bytes written by hand.
struct FaultCase {
    const char* name;
    std::vector<uint8_t> program;
    const char* message;  // regular expression
};

LitAsm P(uint32_t saves = 0) { return LitAsm(saves); }

// One overload for each assembler; the vector is copied out, so the temporary program may go.
std::vector<uint8_t> Bytes(const LitAsm& a) { return a.code; }
std::vector<uint8_t> Bytes(const LitAsmV1& a) { return a.code; }

// Each case in a child process of its own, started afresh.
class LiteralFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In this style the child runs the test program again from its start and so passes through
        // SetUp too, which gives it the same command name.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        MLCmdName = "lit";
    }
    static void RunAndDie(const std::vector<uint8_t>& code, bool v1)
    {
        // The heap is made inside the child. If the interpreter returned instead of stopping, the
        // function would return too and EXPECT_EXIT would fail.
        TestHeap h;
        if (v1) BuildLiteralsV1(h.msp, code.data(), 8, int(code.size()));
        else BuildLiterals(h.msp, code.data(), int(code.size()));
    }
    // exact: the message is the whole text after the Die prefix, else a
    // part of it.
    void Expect(const std::vector<FaultCase>& cases, bool v1, bool exact = false)
    {
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The pattern is searched for in the child's error output. With exact, the message
            // must follow the prefix directly; without it, other text may stand between. The end
            // is tied down only where a message closes with a newline.
            std::string re = std::string("lit: Fatal error -- ") + (exact ? "" : ".*") + c.message;
            EXPECT_EXIT(RunAndDie(c.program, v1), ::testing::ExitedWithCode(1), re);
        }
    }
};

TEST_F(LiteralFaults, HeaderAndOpcodeMessages)
{
    // In "bogus opcode" the header takes 16 bytes and Int(1) one, so the opcode is at 17; messages
    // print opcodes in hexadecimal. The unsupported instructions come with their operand bytes in
    // full, since a cut operand is reported as such, before the lack of support.
    Expect({
        {"magic", Bytes(LitAsm(0, 0x12345678).Ret()), "bogus literal magic number 0x12345678\n"},
        {"word size", Bytes(LitAsm(0, LiteralMagic, 32).Ret()), "expected word size = 64, but found 32\n\n"},
        {"bogus opcode", Bytes(P().Int(1).op(0x15).Ret()), "BuildLiterals: bogus literal opcode #15 @ 17\n"},
        {"BIGINT", Bytes(P().op(0x1b).u32(3).Ret()), "BIGINT -- not supported yet"},
        {"IVEC", Bytes(P().op(0x1c).u8(0).Ret()), "IVEC -- not supported yet"},
        {"IVEC8", Bytes(P().op(0x1f).u32(0).Ret()), "IVEC8 -- not supported yet"},
        {"IVEC16", Bytes(P().op(0x20).u8(0).Ret()), "IVEC16 -- not supported yet"},
        {"IVEC32", Bytes(P().op(0x23).u32(0).Ret()), "IVEC32 -- not supported yet"},
        {"IVEC64", Bytes(P().op(0x24).u8(0).Ret()), "IVEC64 -- not supported yet"},
        {"REAL32", Bytes(P().op(0x26).Ret()), "REAL32 -- not supported yet"},
        {"RVEC32", Bytes(P().op(0x28).u8(0).Ret()), "RVEC32 -- not supported yet"},
        {"RVEC64", Bytes(P().op(0x2b).u32(0).Ret()), "RVEC64 -- not supported yet"},
        {"RAW32", Bytes(P().op(0x3f).u8(0).Ret()), "RAW32 -- not supported yet"},
    }, false, true);
}

TEST_F(LiteralFaults, MalformedProgramsStop)
{
    // Positions name the start of the instruction, not the missing byte: a cut operand of the
    // first one is reported at 16. The large counts test the bounds arithmetic. 0x20000000 words
    // of 8 bytes are 2^32 bytes, which is 0 in 32 bits, and adding an offset to a length of all
    // ones would wrap in 64 bits. Slots count from 0, so slot 2 of 2 is out of range, and 65537
    // slots are one more than the greatest number accepted.
    Expect({
        {"short header", {0x20, 0x19, 0x09, 0x21, 0, 0, 0, 0, 0, 0}, "BuildLiterals: header of 10 bytes"},
        {"argument cut", Bytes(P().op(0x11).u8(1)), "ends inside the instruction @ 16\n"},
        {"unsupported argument cut", Bytes(P().op(0x1b).u16(0)), "ends inside the instruction @ 16\n"},
        {"string cut", Bytes(P().op(0x2c).u8(10).chars("abc")), "ends inside the instruction @ 16\n"},
        {"huge string", Bytes(P().op(0x2d).u64(~uint64_t(0)).chars("abc").Ret()), "ends inside the instruction @ 16"},
        {"raw cut", Bytes(P().op(0x3e).u32(0x20000000).u64(1).Ret()), "ends inside the instruction @ 16"},
        {"real cut", Bytes(P().op(0x27).u32(0)), "ends inside the instruction @ 16"},
        {"record underflow", Bytes(P().Int(1).Int(2).Record(3).Ret()), "@ 18 takes 3 values, but the stack holds 2"},
        {"vector underflow", Bytes(P().op(0x3a).u32(0xffffffff).Ret()), "@ 16 takes 4294967295 values, but the stack holds 0"},
        {"return on empty stack", Bytes(P().Ret()), "@ 16 takes 1 values, but the stack holds 0"},
        {"save on empty stack", Bytes(P(1).Save(0).Ret()), "@ 16 takes 1 values"},
        {"save slot out of range", Bytes(P(2).Int(1).Save(2).Ret()), "save slot 2 @ 17, but the program has 2"},
        {"load without slots", Bytes(P().Load(0).Ret()), "save slot 0 @ 16, but the program has 0"},
        {"too many slots", Bytes(P(0x10001).Int(1).Ret()), "65537 save slots"},
        {"no return", Bytes(P().Int(1).Int(2)), "program of 18 bytes ends without RETURN"},
    }, false);
}

TEST_F(LiteralFaults, OldFormatStops)
{
    // The first instruction is at 8 and, after one op(), the next at 13. Opcode 10 appears as #a.
    // For op 3, 0x40000000 values of 4 bytes are again 2^32 bytes, 0 in 32 bits. Op 7 with
    // argument 1 wants the value below the top, hence 2 values where the stack holds 1.
    Expect({
        {"bogus opcode", Bytes(LitAsmV1().op(1, 1).op(10, 0).Ret()), "bogus literal opcode #a @ 13\n"},
        {"argument cut", Bytes(LitAsmV1().byte(1).be(0, 2)), "BuildLiteralsV1: .* ends inside the instruction @ 8"},
        {"string cut", Bytes(LitAsmV1().op(6, 100).be(0, 4)), "ends inside the instruction @ 8"},
        {"raw32 cut", Bytes(LitAsmV1().op(3, 0x40000000).Ret()), "ends inside the instruction @ 8"},
        {"lit too deep", Bytes(LitAsmV1().op(1, 1).op(7, 1).Ret()), "@ 13 takes 2 values, but the stack holds 1"},
        {"record underflow", Bytes(LitAsmV1().op(9, 1).Ret()), "@ 8 takes 1 values"},
        {"no return", Bytes(LitAsmV1().op(1, 1)), "BuildLiteralsV1: program of 13 bytes ends without RETURN"},
    }, true);
}

}  // namespace
