// Boot lists: the count line, the "#" line, entries, archive members, and
// the messages and exit statuses of each way a list can go wrong.
#include "boot-fixture.h"

namespace {

// One boot and its exact result. As out is compared whole, it also tells how far the boot came
// before it stopped.
struct ListCase {
    const char* what;
    std::string list;   // the boot list's text
    int status;
    std::string out;
    std::string err;
};

const std::string LoadAB = "[Loading a.bin]\n[Loading b.bin]\n";
const std::string Registering = "[Registering runtime system as " + RunTimePid + "]\n";

TEST_F(BootTest, BootListTable)
{
    // Neither unit imports anything, so the rows may load them in any order and more than once.
    ValueUnit("a.bin", Pid(1), "int 1");
    ValueUnit("b.bin", Pid(2), "int 2");
    // 0x2 is 2 and 0144 is 64 + 32 + 4 = 100, so that row repeats "%2 100". The row with too many
    // files expects no Loading line, although its first entries are good: the list is read to its
    // end before anything loads. In "a.bina.bin" the two five-character pieces use up the text,
    // and the newline left over makes the empty entry.
    const ListCase cases[] = {
        {"two files", "a.bin\nb.bin\n", 0, LoadAB, ""},
        {"no newline after the last entry", "a.bin\nb.bin", 0, LoadAB, ""},
        {"count line", "%2 100\na.bin\nb.bin\n", 0, LoadAB, ""},
        {"count line in hexadecimal and octal", "%0x2 0144\na.bin\nb.bin\n", 0, LoadAB, ""},
        {"count line and no entry", "%2 100\n", 0, "", ""},
        {"one entry more than the count", "%2 100\na.bin\nb.bin\na.bin\n", 1, "",
         Fatal("too many files\n\n")},
        {"empty list", "", 1, "", Fatal("bootlist file \"boot.lst\" is empty\n")},
        {"a newline only: one empty entry", "\n", 1, "[Loading ]\n",
         "prog: Error -- unable to open \"\"\n"},
        {"missing bin file", "a.bin\nnone.bin\nb.bin\n", 1, "[Loading a.bin]\n[Loading none.bin]\n",
         "prog: Error -- unable to open \"none.bin\"\n"},
        {"runtime registered", "a.bin\n#" + RunTimePid + "\nb.bin\n", 0,
         "[Loading a.bin]\n" + Registering + "[Loading b.bin]\n", ""},
        {"runtime registered twice", "#" + RunTimePid + "\na.bin\n#" + RunTimePid + "\n", 1,
         Registering + "[Loading a.bin]\n", Fatal("runtime system registered more than once\n\n")},
        {"identifier of fewer than 32 digits", "#0123\n", 1, "",
         Fatal("runtime system identifier \"0123\" has fewer than 32 digits\n")},
        {"nothing after the %", "%", 1, "",
         Fatal("unable to read first line in \"boot.lst\" after %\n")},
        {"count line without a blank", "%2,100\na.bin\n", 1, "",
         Fatal("malformed first line in bootlist file \"boot.lst\"\n")},
        {"count line with one number", "%2\na.bin\n", 1, "",
         Fatal("malformed first line in bootlist file \"boot.lst\"\n")},
        {"count line too long", "%2 1" + std::string(200, '0') + "\n", 1, "",
         Fatal("first line of bootlist file \"boot.lst\" is too long\n")},
        // A buffer of 4 + 2 bytes holds 5 characters: the line comes in two
        // pieces, each an entry.
        {"line longer than the buffer", "%4 4\nabcdefgh\n", 1, "[Loading abcde]\n",
         "prog: Error -- unable to open \"abcde\"\n"},
        {"line of pieces that load", "%4 4\na.bina.bin\n", 1,
         "[Loading a.bin]\n[Loading a.bin]\n[Loading ]\n",
         "prog: Error -- unable to open \"\"\n"},
        {"offset that is no number", "a.bin@12x\n", 1, "",
         Fatal("malformed archive offset in boot-list entry \"a.bin@12x\"\n")},
        {"no offset after @", "a.bin@\n", 1, "",
         Fatal("malformed archive offset in boot-list entry \"a.bin@\"\n")},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Written directly and not with BootList, which would end each entry with a newline; some
        // rows depend on having none. Each row replaces the text of the one before.
        WriteFile("boot.lst", c.list);
        Outcome o = Boot();
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

// The failure is reported, and nothing booted is no success.
TEST_F(BootTest, BootListThatCannotBeOpenedEndsWithStatusOne)
{
    Outcome o = Boot("none.lst");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "prog: Error -- unable to open \"none.lst\"\n");
}

TEST_F(BootTest, ArchiveMembersAtOffsets)
{
    ValueUnit("a.bin", Pid(1), "int 7");
    ValueUnit("name.bin", Pid(2), "string Report");
    // The import "*" takes the whole value published under Pid(2), while "{0:*}" selects field 0
    // of the other, the 7. They become fields 0 and 1 of the import record, which the last two
    // arguments pick as name and argument.
    RaiseUnit("r.bin", {"--import", Pid(2), "*", "--import", Pid(1), "{0:*}"}, 0, 1);
    std::string offsets = Tool({"archive", "-o", "lib.a", "--lead", "4096", "a.bin", "name.bin", "r.bin"});
    std::vector<std::string> members;
    // Each line of the tool's output names one member. The loop ends when no newline is left, so
    // text after the last newline would be dropped.
    for (size_t p = 0, q; (q = offsets.find('\n', p)) != std::string::npos; p = q + 1)
        members.push_back(offsets.substr(p, q - p));
    // An ASSERT, since the three elements are indexed below.
    ASSERT_EQ(members.size(), 3u);
    ASSERT_EQ(members[0], "lib.a@4096");
    // Text after the colon replaces the archive's name in the Loading line; the second member has
    // none and shows as lib.a.
    Outcome o = BootEntries({members[0] + ":unit.bin", members[1], members[2] + ":raise.bin"});
    EXPECT_EQ(o.status, 1);
    // rfind from position 0 can match only at the start, which makes this a prefix test. The
    // digits of the address are left out of the comparison.
    EXPECT_EQ(o.out.rfind("[Loading unit.bin]\n[Loading lib.a]\n[Loading raise.bin]\n  [addr: 0x", 0), 0u)
        << o.out;
    EXPECT_EQ(o.err, Fatal("Uncaught exception Report with 7\n\n\n"));
}

TEST_F(BootTest, ArchiveOffsetsInHexadecimalAndOctal)
{
    ValueUnit("a.bin", Pid(1), "int 7");
    Tool({"archive", "-o", "lib.a", "--lead", "4096", "a.bin"});
    // 0x1000 and 010000 are both 4096, the offset given by --lead, so the same member is loaded
    // twice under two names.
    Outcome o = BootEntries({"lib.a@0x1000:hex", "lib.a@010000:octal"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "[Loading hex]\n[Loading octal]\n");
}

// Thousands of entries do not fit the allocation space as ML strings at
// once; the list of them survives the collections that make room.
TEST_F(BootTest, LongListInASmallAllocationSpace)
{
    ValueUnit("a.bin", Pid(1), "int 1");
    // 5000 leaves room for the 4000 entries. The longest line has 2 + 480 + 5 characters and a
    // newline, 488 in all, and fits a buffer for 600 without being split.
    std::string list = "%5000 600\n";
    std::string out;
    for (int i = 0; i < 4000; i++) {
        // Repeated slashes still lead to the same file, so one bin file serves entries of seven
        // lengths. Together they come to nearly a million characters, against 128k of allocation
        // space.
        std::string pad(size_t(i % 7) * 80, '/');
        list += "./" + pad + "a.bin\n";
        out += "[Loading ./" + pad + "a.bin]\n";
    }
    WriteFile("boot.lst", list);
    Outcome o = Boot("boot.lst", {"@SMLalloc=128k"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, out);
}

}  // namespace
