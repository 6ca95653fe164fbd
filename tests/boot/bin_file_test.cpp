// Bin files: both header forms, the skipped areas, the code object and its
// run, and malformed files refused with a message that names the file.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "boot-fixture.h"

namespace {

// The name unit's value is an exception identity: a record whose first
// field is the name the uncaught-exception message shows.
class BinFileTest : public BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        ValueUnit("name.bin", Pid(100), "string Report");
        ValueUnit("seven.bin", Pid(7), "int 7");
    }
    // The raise unit showing the value 7, built with extra options.
    void ShowSeven(const std::string& name, std::vector<std::string> options = {}) const
    {
        std::vector<std::string> all = {"--import", Pid(100), "*", "--import", Pid(7), "{0:*}"};
        all.insert(all.end(), options.begin(), options.end());
        RaiseUnit(name, all, 0, 1);
    }
    Outcome BootShowing(const std::string& name) const
    {
        return BootEntries({"name.bin", "seven.bin", name});
    }
    // The size of the raise unit's code object: the code, padded to whole
    // words, and a tag of one word (a name of up to 6 bytes).
    static int RaiseCodeSzB()
    {
        std::ifstream in(UnitCode("raise"), std::ios::binary | std::ios::ate);
        return int((in.tellg() + std::streamoff(7)) / 8 * 8 + 8);
    }
};

const std::string ShowsSeven = Fatal("Uncaught exception Report with 7\n\n\n");

TEST_F(BinFileTest, CodeRunsOnTheImportRecord)
{
    ShowSeven("r.bin");
    Outcome o = BootShowing("r.bin");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, ShowsSeven);
    const std::string loading = "[Loading name.bin]\n[Loading seven.bin]\n[Loading r.bin]\n";
    ASSERT_EQ(o.out.rfind(loading, 0), 0u) << o.out;
    void* addr = nullptr;
    int size = 0;
    char end = 0;
    EXPECT_EQ(sscanf(o.out.c_str() + loading.size(), "  [addr: %p, size: %d]%c", &addr, &size, &end), 3)
        << o.out;
    EXPECT_NE(addr, nullptr);
    EXPECT_EQ(end, '\n');
    EXPECT_EQ(size, RaiseCodeSzB());
}

// The exception's name as a string literal of a file's bytes, or of
// bytes in hexadecimal.
TEST_F(BinFileTest, StringLiteralsFromAFileAndFromHex)
{
    WriteFile("name.txt", "Report");
    for (const std::string& literal : {"stringfile " + Path("name.txt"), std::string("stringhex 5265706f7274")}) {
        SCOPED_TRACE(literal);
        ValueUnit("name.bin", Pid(100), literal);
        ShowSeven("r.bin");
        EXPECT_EQ(BootShowing("r.bin").err, ShowsSeven);
    }
}

TEST_F(BinFileTest, OldHeaderForm)
{
    MkBin("name.bin", {"--old", "--export", Pid(100), "--literals", "string Report"});
    ShowSeven("r.bin", {"--old"});
    Outcome o = BootShowing("r.bin");
    EXPECT_EQ(o.err, ShowsSeven);
}

TEST_F(BinFileTest, SkippedAreasAreSkipped)
{
    ShowSeven("r.bin", {"--skip", "5,17,300"});
    EXPECT_EQ(BootShowing("r.bin").err, ShowsSeven);
    ShowSeven("old.bin", {"--old", "--skip", "1,0,9"});
    EXPECT_EQ(BootShowing("old.bin").err, ShowsSeven);
}

TEST_F(BinFileTest, CodeEntryOffset)
{
    // Eight bytes of int3 before the unit: only the entry offset skips them.
    std::ifstream in(UnitCode("raise"), std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteFile("shifted.code", std::string(8, '\xcc') + code);
    ShowSeven("r.bin", {"--code", Path("shifted.code"), "--entry", "8"});
    EXPECT_EQ(BootShowing("r.bin").err, ShowsSeven);
}

TEST_F(BinFileTest, OverflowInAUnitNamesItsCodeObject)
{
    MkBin("ovf.bin", {"--code", UnitCode("overflow"), "--tag", "ovf.sml"});
    Outcome o = BootEntries({"ovf.bin"});
    EXPECT_EQ(o.status, 1);
    // The run loop traces the request on the debug stream first.
    const std::string trace = "RunML: raise Overflow request: pc = 0x";
    const std::string fatal = Fatal("Uncaught exception Overflow with 0\n raised at <file ovf.sml>\n\n");
    EXPECT_EQ(o.err.rfind(trace, 0), 0u) << o.err;
    ASSERT_GE(o.err.size(), fatal.size());
    EXPECT_EQ(o.err.substr(o.err.size() - fatal.size()), fatal);
}

struct MalformedCase {
    const char* what;
    std::vector<std::string> options;   // for the raise unit r.bin
    std::string err;
};

std::string FormatError(const std::string& what)
{
    return Fatal("format error (" + what + ") in bin file \"r.bin\"\n");
}

TEST_F(BinFileTest, MalformedFilesAreRefused)
{
    const std::string cannotRead = Fatal("cannot read file \"r.bin\"\n");
    const MalformedCase cases[] = {
        {"bad version", {"--version", "0x20211124"},
         Fatal("invalid binfile version 20211124 for \"r.bin\"\n")},
        {"shorter than the magic", {"--truncate", "5"}, cannotRead},
        {"shorter than the header", {"--truncate", "40"}, cannotRead},
        {"old form shorter than its header", {"--old", "--truncate", "40"}, cannotRead},
        {"cut in the import area", {"--truncate", "90"}, cannotRead},
        {"cut in the code", {"--truncate", "-20"}, cannotRead},
        {"literals larger than the code area", {"--set", "litSize=0x7fffffff"},
         FormatError("data size mismatch")},
        {"literals larger than the file", {"--set", "litSize=0xfffffff0", "--set", "codeBytes=0xfffffff8"},
         cannotRead},
        {"code larger than the file", {"--set", "codeSize=0xfffffff0", "--set", "codeBytes=0xffffffff"},
         FormatError("code size mismatch")},
        {"code size off by one", {"--set", "codeSize=0x20"}, FormatError("code size mismatch")},
        // The raise unit's literals take 20 bytes.
        {"code larger than the file, sizes consistent",
         {"--set", "codeSize=0xffff0000", "--set", "codeBytes=0xffff0024"}, cannotRead},
        {"two export identifiers", {"--set", "exportCount=2"},
         Fatal("# of export pids is 2 (should be 0 or 1)\n")},
        {"import count beyond the heap", {"--set", "importCount=0x10000000"},
         FormatError("import count too large for the heap")},
        {"more imported values than counted",
         {"--import", Pid(7), "{0:*,0:*}", "--set", "importCount=3"},
         FormatError("more imported values than the import count")},
        {"entry outside the code", {"--entry", "0x10000"}, FormatError("code entry outside the code")},
        {"entry at the end of the code", {"--entry", std::to_string(RaiseCodeSzB())},
         FormatError("code entry outside the code")},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.what);
        ShowSeven("r.bin", c.options);
        Outcome o = BootShowing("r.bin");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
    }
}

// The last byte of the code gives the tag's length in words; a tag that
// reaches before the code, or holds no zero byte, is refused.  A tag may
// be the whole code.
TEST_F(BinFileTest, BadCodeObjectTags)
{
    std::ifstream in(UnitCode("raise"), std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    code.resize((code.size() + 7) & ~size_t(7), '\0');
    const char words = char(code.size() / 8 + 1);   // of the code with a tail of a word
    ASSERT_LT(code.size() / 8 + 2, 256u);
    const std::string tails[] = {
        std::string(7, '\0') + '\0',            // a length of 0 words
        std::string(7, '\0') + char(200),       // longer than the code
        std::string(7, '\0') + char(words + 1), // a word longer than the code
        std::string("abcdefg") + char(1),       // no zero byte
    };
    for (const std::string& tail : tails) {
        WriteFile("bad.code", code + tail);
        ShowSeven("r.bin", {"--code", Path("bad.code"), "--no-tag"});
        Outcome o = BootShowing("r.bin");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, FormatError("bad code-object tag"));
    }
    for (const std::string& tail : {std::string("abcdef") + '\0' + char(1), std::string(7, '\0') + words}) {
        WriteFile("good.code", code + tail);
        ShowSeven("r.bin", {"--code", Path("good.code"), "--no-tag"});
        EXPECT_EQ(BootShowing("r.bin").err, ShowsSeven);
    }
}

TEST_F(BinFileTest, BootEndsWithStatusZeroAfterTheLastUnit)
{
    MkBin("lits.bin", {"--export", Pid(1), "--code", UnitCode("literals"), "--tag", "lits",
                       "--literals", "string hello"});
    Outcome o = BootEntries({"name.bin", "lits.bin", "seven.bin"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
}

}  // namespace
