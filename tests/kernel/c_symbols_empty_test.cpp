// Look-ups in a C-symbol table that has no entry yet.  This needs a process
// of its own: every other test registers names.
#include <gtest/gtest.h>

#include <cstdlib>

#include "c-globals.h"

namespace {

TEST(EmptyCSymbolTable, FindsNothing)
{
    EXPECT_EQ(ImportCSymbol("nullptr"), Word(1));
    EXPECT_EQ(AddrToCSymbol(0), nullptr);
    ExportTable* tbl = NewExportTbl();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExportCSymbol(tbl, 0x1000), Word(1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not registered"), std::string::npos);
    FreeExportTbl(tbl);

    // The first registration makes the table; "nullptr" maps address 0.
    RecordCSymbol("nullptr", 0);
    EXPECT_EQ(ImportCSymbol("nullptr"), Word(0));
    EXPECT_STREQ(AddrToCSymbol(0), "nullptr");
    tbl = NewExportTbl();
    EXPECT_EQ(ExportCSymbol(tbl, 0), Word(0x42));
    EXPECT_EQ(AddrOfCSymbol(tbl, 0x42), Word(0));
    FreeExportTbl(tbl);
}

}  // namespace
