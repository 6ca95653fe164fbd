// The registry of C-function libraries and the look-up of named constants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "c-globals.h"
#include "c-library.h"
#include "name-value.h"

namespace {

// The expected header of one library; hasInit tells only whether an init function is present, not
// which.
struct LibraryRow {
    const char* name;
    const char* version;
    const char* date;
    bool hasInit;
};

TEST(CLibs, HoldsTheEighteenLibrariesInOrder)
{
    // Row i is compared with CLibs[i], so a library added to the registry needs a row at the same
    // position.
    const LibraryRow rows[] = {
        {"TALVO-RunT", "1.0", "December 15, 1994", false},
        {"TALVO-Signals", "1.1", "October 29, 1995", false},
        {"TALVO-Prof", "1.0", "December 15, 1994", false},
        {"TALVO-Time", "1.1", "June 9, 2019", false},
        {"TALVO-Date", "1.3", "June 9, 2019", false},
        {"TALVO-Math", "1.1", "November 1, 1996", false},
        {"TALVO-Sockets", "1.0", "June 10, 1995", true},
        {"POSIX-Error", "1.1", "December 31, 1996", false},
        {"POSIX-FileSys", "1.0", "February 16, 1995", false},
        {"POSIX-IO", "1.0", "February 16, 1995", false},
        {"POSIX-ProcEnv", "1.0", "February 16, 1995", false},
        {"POSIX-Process", "1.0", "February 16, 1995", false},
        {"POSIX-Signal", "1.0", "February 16, 1995", false},
        {"POSIX-SysDB", "1.0", "February 16, 1995", false},
        {"POSIX-TTY", "1.1", "July 25, 2022", false},
        {"POSIX-OS", "1.0", "December 21, 1995", false},
        {"UNIX-Dynload", "1.0", "January 1, 2001", false},
        {"CodeGen", "1.1", "June 14, 2024", false},
    };
    size_t i = 0;
    for (const LibraryRow& row : rows) {
        SCOPED_TRACE(row.name);
        // An ASSERT, because a registry shorter than the table would otherwise have its null end
        // dereferenced on the next line.
        ASSERT_NE(CLibs[i], nullptr);
        EXPECT_STREQ(CLibs[i]->name, row.name);
        EXPECT_STREQ(CLibs[i]->version, row.version);
        EXPECT_STREQ(CLibs[i]->date, row.date);
        EXPECT_EQ(CLibs[i]->init != nullptr, row.hasInit);
        ASSERT_NE(CLibs[i]->cfuns, nullptr);
        i++;
    }
    // After the loop i is 18, so a nineteenth library without a row fails here.
    EXPECT_EQ(CLibs[i], nullptr);
}

// Holds for whatever functions the tables have: each row is registered under
// "<library>.<function>", as data (no ML code runs at a row), and is what
// binding that pair returns.
TEST(CLibs, RegistersAndBindsEveryRow)
{
    // Must come before the look-ups by symbol, which expect the rows to be registered.
    InitCFunList();
    for (const CLibrary* const* lib = CLibs; *lib != nullptr; lib++) {
        // The list of libraries ends with a null pointer, a function table with a row whose name
        // is null.
        for (const CFunction* f = (*lib)->cfuns; f->name != nullptr; f++) {
            std::string sym = std::string((*lib)->name) + "." + f->name;
            EXPECT_EQ(ImportCSymbol(sym.c_str()), PtrToML(f)) << sym;
            EXPECT_FALSE(IsCodeCSymbol(PtrToML(f))) << sym;
            EXPECT_EQ(BindCFun((*lib)->name, f->name), PtrToML(f)) << sym;
        }
    }
}

TEST(BindCFun, UnknownNamesGiveUnit)
{
    // The second pair has a library that exists, so the function name alone must make the look-up
    // fail; the next two differ from real library or function names only in case.
    const std::pair<const char*, const char*> cases[] = {
        {"NO-SUCH-LIB", "argv"},
        {"TALVO-RunT", "no-such-function"},
        {"posix-io", "read"},   // names are compared exactly
        {"POSIX-IO", "Read"},
        {"", ""},
    };
    for (auto [lib, fn] : cases)
        EXPECT_EQ(BindCFun(lib, fn), MLUnit) << lib << "." << fn;
}

TEST(NameValueLookup, FindsExactlyTheNamesOfTheTable)
{
    // The rows stand in byte order, capitals before small letters; a new row should keep to it.
    NameValue values[] = {{"B", 1}, {"O_APPEND", 2}, {"O_RDONLY", 3}, {"a", 4}, {"z", 5}};
    const int n = int(std::size(values));
    // The address is compared, so an equal copy of the row would not pass.
    for (NameValue& row : values)
        EXPECT_EQ(_ml_posix_nv_lookup(row.name, values, n), &row) << row.name;
    // These fall before the first row, between rows and after the last; O_RDONLYX has a whole
    // table name as its prefix.
    for (const char* absent : {"A", "O_B", "O_RDONLYX", "b", "zz", ""})
        EXPECT_EQ(_ml_posix_nv_lookup(absent, values, n), nullptr) << absent;
    // "B" is in the array, so only the count of 0 can make this fail.
    EXPECT_EQ(_ml_posix_nv_lookup("B", values, 0), nullptr);
}

}  // namespace
