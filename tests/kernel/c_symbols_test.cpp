// The C-symbol table and the export table.  The table is process-wide and
// never shrinks, so every test registers names and addresses of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "c-globals.h"
#include "runtime-globals.h"

namespace {

// Distinct 8-byte-aligned addresses that no other test uses.
Word FakeAddr(int block, int i) { return 0x7000000000 + Word(block) * 0x100000 + Word(i) * 8; }

// Names must outlive the table.
const char* KeepName(const std::string& s)
{
    // Each string is allocated by itself, so when the vector grows only the pointers move and the
    // characters handed out earlier stay where they are.
    static std::vector<std::string*> names;
    names.push_back(new std::string(s));
    return names.back()->c_str();
}

TEST(CSymbolTable, RegistersAndFindsBothWays)
{
    RecordCSymbol("test.one", FakeAddr(1, 1));
    RecordCSymbol("test.two", FakeAddr(1, 2));
    EXPECT_EQ(ImportCSymbol("test.one"), FakeAddr(1, 1));
    EXPECT_EQ(ImportCSymbol("test.two"), FakeAddr(1, 2));
    EXPECT_STREQ(AddrToCSymbol(FakeAddr(1, 2)), "test.two");
    // A name that is not found gives 1. No address from FakeAddr can be mistaken for it, since
    // they are all multiples of 8.
    EXPECT_EQ(ImportCSymbol("test.none"), Word(1));
    EXPECT_EQ(AddrToCSymbol(FakeAddr(1, 3)), nullptr);
    // The same pair again is harmless.
    RecordCSymbol("test.one", FakeAddr(1, 1));
    EXPECT_EQ(ImportCSymbol("test.one"), FakeAddr(1, 1));
}

// Code is known as code by its address; every other registration is data,
// and an address registered as code stays code.
TEST(CSymbolTable, TellsCodeFromData)
{
    RecordCodeCSymbol("test.entry", FakeAddr(7, 1));
    RecordCSymbol("test.data", FakeAddr(7, 2));
    EXPECT_TRUE(IsCodeCSymbol(FakeAddr(7, 1)));
    EXPECT_FALSE(IsCodeCSymbol(FakeAddr(7, 2)));
    // An address that was never registered is not code either; the query answers false instead of
    // failing.
    EXPECT_FALSE(IsCodeCSymbol(FakeAddr(7, 3)));
    EXPECT_EQ(ImportCSymbol("test.entry"), FakeAddr(7, 1));
    EXPECT_STREQ(AddrToCSymbol(FakeAddr(7, 1)), "test.entry");
    // This is the plain data registration of a pair already known as code. It must be accepted as
    // a repeat and must not clear the code mark.
    RecordCSymbol("test.entry", FakeAddr(7, 1));
    EXPECT_TRUE(IsCodeCSymbol(FakeAddr(7, 1)));
}

TEST(CSymbolTable, KeepsEveryEntryAcrossGrowth)
{
    // Several doublings of the table (64, 128, 256, 512).
    const int n = 300;
    // The concatenated string is a temporary that dies with the statement, so the name has to go
    // through KeepName.
    for (int i = 0; i < n; i++)
        RecordCSymbol(KeepName("grow." + std::to_string(i)), FakeAddr(2, i));
    for (int i = 0; i < n; i++) {
        std::string name = "grow." + std::to_string(i);
        // This name is a fresh copy, at another address than the registered one, so the look-up
        // must compare characters and not pointers.
        EXPECT_EQ(ImportCSymbol(name.c_str()), FakeAddr(2, i)) << name;
        EXPECT_EQ(AddrToCSymbol(FakeAddr(2, i)), name) << name;
    }
}

TEST(CSymbolTable, NamesWithHighBytesHash)
{
    // Where char is signed, the byte 0xe9 is negative; the hash must still give a bucket inside
    // the table.
    RecordCSymbol("test.\xe9t\xe9", FakeAddr(3, 1));
    EXPECT_EQ(ImportCSymbol("test.\xe9t\xe9"), FakeAddr(3, 1));
}

TEST(CSymbolTableDeathTest, ConflictingRegistrationsAreFatal)
{
    MLCmdName = "prog";
    RecordCSymbol("dup.name", FakeAddr(4, 1));
    // Both directions must stay unique: first one name with two addresses, then one address with
    // two names. Each failing call runs in a child process, so this process keeps only the first
    // registration.
    EXPECT_EXIT(RecordCSymbol("dup.name", FakeAddr(4, 2)), testing::ExitedWithCode(1),
                "prog: Fatal error -- global C symbol \"dup.name\" defined twice\n");
    EXPECT_EXIT(RecordCSymbol("dup.other", FakeAddr(4, 1)), testing::ExitedWithCode(1),
                "prog: Fatal error -- address 0x7000400008 defined twice: \"dup.name\" and \"dup.other\"\n");
    MLCmdName = "runtime";
}

// The registered symbols are shared by the whole suite, while each test gets an empty export
// table, so its indexes start from 0 again.
class ExportTbl : public ::testing::Test {
protected:
    // Registration happens once, before the first test of the suite. It ties FakeAddr(5, i) to the
    // name "exp.i", which the tests below rely on.
    static void SetUpTestSuite()
    {
        for (int i = 0; i < 100; i++)
            RecordCSymbol(KeepName("exp." + std::to_string(i)), FakeAddr(5, i));
    }
    void SetUp() override { tbl_ = NewExportTbl(); }
    void TearDown() override { FreeExportTbl(tbl_); }
    ExportTable* tbl_ = nullptr;
};

TEST_F(ExportTbl, NumbersAddressesInTheOrderMet)
{
    // The index sits above the low seven bits: index 0 gives 0x42 and index 1 gives 0x80 + 0x42 =
    // 0xc2. Exporting an address again returns its old word and uses no new index.
    EXPECT_EQ(ExportCSymbol(tbl_, FakeAddr(5, 7)), Word(0x42));
    EXPECT_EQ(ExportCSymbol(tbl_, FakeAddr(5, 3)), Word(0xc2));
    EXPECT_EQ(ExportCSymbol(tbl_, FakeAddr(5, 7)), Word(0x42));
    EXPECT_EQ(AddrOfCSymbol(tbl_, 0x42), FakeAddr(5, 7));
    EXPECT_EQ(AddrOfCSymbol(tbl_, 0xc2), FakeAddr(5, 3));

    int count = -1;
    const char** names = nullptr;
    ExportedSymbols(tbl_, &count, &names);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "exp.7");
    EXPECT_STREQ(names[1], "exp.3");
    // The caller owns the array of names but not the strings in it, which belong to the
    // registrations.
    free(names);
    // Each name takes six bytes with its zero byte, and the total of 12 is rounded up to a
    // multiple of 8.
    EXPECT_EQ(ExportTableSz(tbl_), 16u);  // "exp.7\0exp.3\0" is 12 bytes
}

TEST_F(ExportTbl, UnregisteredAddressUsesUpNoIndex)
{
    MLCmdName = "prog";
    EXPECT_EQ(ExportCSymbol(tbl_, FakeAddr(5, 1)), Word(0x42));
    testing::internal::CaptureStderr();
    // Block 6 is never registered, so the export reports the address and returns 1. The next good
    // export still gets index 1, that is 0xc2.
    EXPECT_EQ(ExportCSymbol(tbl_, FakeAddr(6, 1)), Word(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: Error -- external address 0x7000600008 not registered\n");
    EXPECT_EQ(ExportCSymbol(tbl_, FakeAddr(5, 2)), Word(0xc2));
    MLCmdName = "runtime";
}

TEST_F(ExportTbl, EmptyTable)
{
    EXPECT_EQ(ExportTableSz(tbl_), 0u);
    int count = -1;
    const char** names = nullptr;
    ExportedSymbols(tbl_, &count, &names);
    EXPECT_EQ(count, 0);
    free(names);
}

// The addresses are exported in descending order, so an index can't agree with the address order
// by chance.
TEST_F(ExportTbl, KeepsIndexesAcrossGrowth)
{
    // Past 32 buckets and 64 index slots.
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(ExportCSymbol(tbl_, FakeAddr(5, 99 - i)), MakeExternal(i));
    // This pass runs after all growth: exporting again must find the old index, and the index must
    // still lead back to its address.
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(ExportCSymbol(tbl_, FakeAddr(5, 99 - i)), MakeExternal(i));
        EXPECT_EQ(AddrOfCSymbol(tbl_, MakeExternal(i)), FakeAddr(5, 99 - i));
    }
    // Ten names take 6 bytes and ninety take 7, zero bytes included: 60 + 630 = 690, rounded up to
    // 696.
    size_t bytes = 0;
    for (int i = 0; i < 100; i++)
        bytes += ("exp." + std::to_string(i)).size() + 1;
    EXPECT_EQ(ExportTableSz(tbl_), (bytes + 7) / 8 * 8);
}

TEST_F(ExportTbl, BadIndexIsFatal)
{
    MLCmdName = "prog";
    ExportCSymbol(tbl_, FakeAddr(5, 0));
    // Only index 0 is in use, so index 1 is the first one out of range. The message shows the
    // decoded index, not the external word.
    EXPECT_EXIT(AddrOfCSymbol(tbl_, MakeExternal(1)), testing::ExitedWithCode(1),
                "prog: Fatal error -- bad external object index 1\n");
    MLCmdName = "runtime";
}

}  // namespace
