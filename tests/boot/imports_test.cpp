// Imports through the PidTable: chains of units, the order of the import
// record's fields, selection into records, the runtime's own unit, and
// the identifiers that cannot be found.
#include "boot-fixture.h"

namespace {

std::string Shows(const std::string& value)
{
    return Fatal("Uncaught exception Report with " + value + "\n\n");
}
std::string ShowsInt(int n) { return Shows(std::to_string(n) + "\n"); }

class ImportsTest : public BootTest {
protected:
    void SetUp() override
    {
        BootTest::SetUp();
        ValueUnit("name.bin", Pid(100), "string Report");
    }
    // The raise unit shows field k of the record {name, imports...}.
    void Show(const std::string& name, std::vector<std::string> imports, int k) const
    {
        imports.insert(imports.begin(), {"--import", Pid(100), "*"});
        RaiseUnit(name, imports, 0, k);
    }
};

// The second unit's code returns its literals; the third imports that
// result from the PidTable.
TEST_F(ImportsTest, SecondUnitImportsTheFirstsExport)
{
    MkBin("hello.bin", {"--export", Pid(1), "--code", UnitCode("literals"), "--tag", "hello",
                        "--literals", "string hello"});
    Show("r.bin", {"--import", Pid(1), "*"}, 1);
    Outcome o = BootEntries({"name.bin", "hello.bin", "r.bin"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, Shows("\"hello\""));
}

// Without code a unit publishes its import record: its imports, then its
// literals.
TEST_F(ImportsTest, UnitWithoutCodePublishesItsImportRecord)
{
    ValueUnit("one.bin", Pid(1), "int 11");
    MkBin("two.bin", {"--export", Pid(2), "--import", Pid(1), "{0:*}", "--literals", "int 22"});
    for (int k = 1; k <= 2; k++) {
        Show("r.bin", {"--import", Pid(2), "{" + std::to_string(k - 1) + ":*}"}, 1);
        EXPECT_EQ(BootEntries({"name.bin", "one.bin", "two.bin", "r.bin"}).err, ShowsInt(11 * k));
    }
}

TEST_F(ImportsTest, FieldsFollowTheOrderOfTheImports)
{
    ValueUnit("a.bin", Pid(1), "int 10");
    ValueUnit("b.bin", Pid(2), "int 20");
    ValueUnit("c.bin", Pid(3), "int 30");
    const int shown[] = {30, 10, 20};
    for (int k = 1; k <= 3; k++) {
        Show("r.bin", {"--import", Pid(3), "{0:*}", "--import", Pid(1), "{0:*}",
                       "--import", Pid(2), "{0:*}"}, k);
        Outcome o = BootEntries({"a.bin", "b.bin", "c.bin", "name.bin", "r.bin"});
        EXPECT_EQ(o.err, ShowsInt(shown[k - 1])) << k;
    }
}

// One tree with several leaves, selecting through nested records; with a
// unit between that collects often, the records have moved (the pair into
// a pair arena) by the time they are selected from.
TEST_F(ImportsTest, TreesSelectThroughNestedRecords)
{
    ValueUnit("v.bin", Pid(1), "int 10; int 20; int 30; record 3; int 40; int 50; record 2; record 2");
    MkBin("churn.bin", {"--export", Pid(2), "--code", UnitCode("churn"), "--tag", "churn",
                        "--literals", "int 200000"});
    const char* tree = "{0:{1:{1:*},0:{2:*,0:*}}}";
    const int shown[] = {50, 30, 10};
    for (bool churn : {false, true}) {
        for (int k = 1; k <= 3; k++) {
            Show("r.bin", {"--import", Pid(1), tree}, k);
            std::vector<std::string> list = {"name.bin", "v.bin"};
            if (churn)
                list.push_back("churn.bin");
            list.push_back("r.bin");
            Outcome o = BootEntries(list);
            EXPECT_EQ(o.err, ShowsInt(shown[k - 1])) << k << " churn " << churn;
        }
    }
}

// The churning unit's list had all its cells after the collections, so it
// returned its import record, which holds its literals.
TEST_F(ImportsTest, CollectionsWhileAUnitRunsKeepTheBootGoing)
{
    MkBin("churn.bin", {"--export", Pid(2), "--code", UnitCode("churn"), "--tag", "churn",
                        "--literals", "int 300000"});
    Show("r.bin", {"--import", Pid(2), "{0:*}"}, 1);
    Outcome o = BootEntries({"churn.bin", "name.bin", "churn.bin", "r.bin"});
    EXPECT_EQ(o.err, ShowsInt(300000));
}

// With one import the import record has two fields; the collections that
// the literals need move it into a pair arena, where it has no descriptor.
TEST_F(ImportsTest, ImportRecordMovedWhileTheLiteralsAreBuilt)
{
    ValueUnit("seven.bin", Pid(7), "int 7");
    std::string lits;
    for (int i = 0; i < 40; i++)
        lits += "string " + std::string(3000, char('a' + i % 26)) + ";";
    lits += "record 40";
    MkBin("big.bin", {"--export", Pid(8), "--import", Pid(7), "{0:*}", "--literals", lits});
    Show("r.bin", {"--import", Pid(8), "{0:*}"}, 1);
    BootList("boot.lst", {"name.bin", "seven.bin", "big.bin", "r.bin"});
    Outcome o = Boot("boot.lst", {"@SMLalloc=128k"});
    EXPECT_EQ(o.err, ShowsInt(7));
}

TEST_F(ImportsTest, RuntimeUnitThroughItsIdentifier)
{
    ValueUnit("seven.bin", Pid(7), "int 7");
    // CStruct's field 2 is the identity of Overflow.
    RaiseUnit("r.bin", {"--import", RunTimePid, "{0:{2:*}}", "--import", Pid(7), "{0:*}"}, 0, 1);
    Outcome o = BootEntries({"seven.bin", "#" + RunTimePid, "r.bin"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, Fatal("Uncaught exception Overflow with 7\n\n\n"));
}

TEST_F(ImportsTest, IdentifiersThatCannotBeFound)
{
    ValueUnit("seven.bin", Pid(7), "int 7");
    RaiseUnit("rt.bin", {"--import", RunTimePid, "{0:{2:*}}", "--import", Pid(7), "{0:*}"}, 0, 1);
    Show("r.bin", {"--import", Pid(7), "{0:*}"}, 1);
    const std::string notFound = Fatal("unable to find PerID [");
    // The runtime's unit registered after the unit that imports it.
    Outcome o = BootEntries({"seven.bin", "rt.bin", "#" + RunTimePid});
    EXPECT_EQ(o.err, notFound + RunTimePid + "]\n");
    EXPECT_EQ(o.status, 1);
    // A unit loaded before the one it imports.
    o = BootEntries({"name.bin", "r.bin", "seven.bin"});
    EXPECT_EQ(o.err, notFound + Pid(7) + "]\n");
    EXPECT_EQ(o.out, "[Loading name.bin]\n[Loading r.bin]\n");
}

TEST_F(ImportsTest, LaterExportOfTheSameIdentifierWins)
{
    ValueUnit("first.bin", Pid(1), "int 1");
    ValueUnit("second.bin", Pid(1), "int 2");
    Show("r.bin", {"--import", Pid(1), "{0:*}"}, 1);
    EXPECT_EQ(BootEntries({"name.bin", "first.bin", "second.bin", "r.bin"}).err, ShowsInt(2));
    EXPECT_EQ(BootEntries({"name.bin", "second.bin", "first.bin", "r.bin"}).err, ShowsInt(1));
}

TEST_F(ImportsTest, SelectionsOutsideTheValue)
{
    ValueUnit("v.bin", Pid(1), "int 10; int 20; record 2");
    const std::string prefix = "format error (";
    const std::string suffix = ") in bin file \"r.bin\"\n";
    struct {
        const char* tree;
        const char* what;
    } cases[] = {
        {"{1:*}", "import selector outside the record"},
        {"{0:{2:*}}", "import selector outside the record"},
        {"{0:{0:{0:*}}}", "import selects from a value that is no record"},
        {"{0:{99999999999:*}}", "import selector outside the record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        Show("r.bin", {"--import", Pid(1), c.tree}, 1);
        Outcome o = BootEntries({"name.bin", "v.bin", "r.bin"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, Fatal(prefix + c.what + suffix));
    }
}

}  // namespace

namespace {

// A unit binds a C function of the runtime through the runtime's unit and
// calls it: "debug" prints its string on the debug stream.
TEST_F(BootTest, UnitCallsACFunctionOfTheRuntime)
{
    MkBin("say.bin", {"--import", RunTimePid, "{0:{0:{1:*,2:*}}}", "--code", UnitCode("call_c"),
                      "--tag", "say", "--literals",
                      "string TALVO-RunT;string debug;string hello from ML\n;record 3"});
    Outcome o = BootEntries({"#" + RunTimePid, "say.bin", "say.bin"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "hello from ML\nhello from ML\n");
}

}  // namespace
