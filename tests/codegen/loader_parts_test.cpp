// The loader's parts on their own: the memory manager's reservation and
// placing of sections, the resolver's answer, and the object stream.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "llvm/Support/Error.h"

#include "mem-manager.hpp"
#include "object-file.hpp"
#include "objfile-stream.hpp"
#include "symbol-resolver.hpp"

namespace {

using talvo::cfgcg::MemManager;
using talvo::cfgcg::ObjectFile;
using talvo::cfgcg::ObjfileStream;
using talvo::cfgcg::SymbolResolver;

struct Reservation {
    uintptr_t code, codeAlign, ro, roAlign, rw, rwAlign;
    uintptr_t codePart, roPart, rwPart;  // the reserved sizes
};

void reserve(MemManager& mm, const Reservation& r)
{
    mm.reserveAllocationSpace(r.code, llvm::Align(r.codeAlign), r.ro, llvm::Align(r.roAlign), r.rw,
                              llvm::Align(r.rwAlign));
}

// Each part is its size rounded up to the largest alignment, and to no less
// than 8; the parts follow each other from a page boundary of the buffer,
// whose bytes are all zero.
TEST(MemManager, PartsAreRoundedAndFollowEachOtherFromAPageBoundary)
{
    const Reservation cases[] = {
        {100, 16, 0, 1, 0, 1, 112, 0, 0},
        {3, 1, 5, 4, 1, 2, 8, 8, 8},
        {8, 8, 9, 8, 0, 1, 8, 16, 0},
        {10, 16, 20, 32, 1, 8, 32, 32, 32},
        {0, 1, 0, 1, 0, 1, 0, 0, 0},
        {5000, 16, 700, 8, 4100, 8, 5008, 704, 4112},
    };
    for (const Reservation& r : cases) {
        SCOPED_TRACE(testing::Message() << "code " << r.code << " ro " << r.ro << " rw " << r.rw);
        MemManager mm;
        reserve(mm, r);
        EXPECT_EQ(mm.codePart.reserved, r.codePart);
        EXPECT_EQ(mm.roPart.reserved, r.roPart);
        EXPECT_EQ(mm.rwPart.reserved, r.rwPart);
        EXPECT_EQ(mm.size(), r.codePart + r.roPart + r.rwPart);

        const uint8_t* buffer = mm.sectionBuffer.get();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mm.base) % MemManager::pageSize, 0u);
        EXPECT_GE(mm.base, buffer);
        EXPECT_LT(mm.base, buffer + MemManager::pageSize);
        EXPECT_EQ(mm.codePart.start, mm.base);
        EXPECT_EQ(mm.roPart.start, mm.base + r.codePart);
        EXPECT_EQ(mm.rwPart.start, mm.base + r.codePart + r.roPart);
        const size_t bufferSize = r.codePart + r.roPart + r.rwPart + MemManager::pageSize - 1;
        EXPECT_TRUE(std::all_of(buffer, buffer + bufferSize, [](uint8_t b) { return b == 0; }));
    }
}

// Sections follow each other in their part, each at its own alignment.
TEST(MemManager, SectionsArePlacedAtTheirAlignmentInTheirPart)
{
    MemManager mm;
    reserve(mm, {32, 16, 24, 8, 24, 8, 32, 24, 24});
    EXPECT_EQ(mm.allocateCodeSection(10, 16, 1, ".text"), mm.codePart.start);
    EXPECT_EQ(mm.allocateCodeSection(10, 16, 2, ".text.2"), mm.codePart.start + 16);
    EXPECT_EQ(mm.codePart.used, 32u);
    EXPECT_EQ(mm.allocateDataSection(3, 8, 3, ".rodata", true), mm.roPart.start);
    EXPECT_EQ(mm.allocateDataSection(8, 0, 4, ".rodata.2", true), mm.roPart.start + 8)
        << "alignment 0 is none";
    EXPECT_EQ(mm.allocateDataSection(20, 4, 5, ".data", false), mm.rwPart.start);
    EXPECT_EQ(mm.rwPart.used, 20u);
    EXPECT_TRUE(mm.needsToReserveAllocationSpace());
}

TEST(MemManagerDeathTest, SectionPastItsPartsReservationIsFatal)
{
    MemManager mm;
    reserve(mm, {16, 16, 8, 8, 0, 1, 16, 16, 0});
    mm.allocateCodeSection(10, 16, 1, ".text");
    EXPECT_EXIT(mm.allocateCodeSection(1, 1, 2, ".text.2"), testing::ExitedWithCode(1),
                "^LLVM ERROR: section '.text.2' of 1 bytes at offset 16 passes the 16 bytes reserved for code\n$");
    EXPECT_EXIT(mm.allocateDataSection(17, 8, 3, ".rodata", true), testing::ExitedWithCode(1),
                "LLVM ERROR: section '.rodata' of 17 bytes at offset 0 passes the 16 bytes reserved for "
                "read-only data");
    EXPECT_EXIT(mm.allocateDataSection(8, 8, 4, ".got", false), testing::ExitedWithCode(1),
                "LLVM ERROR: section '.got' of 8 bytes at offset 0 passes the 0 bytes reserved for "
                "read-write data");
}

// The resolver answers at once, with an error that names every symbol.
TEST(SymbolResolver, AnswersEveryLookupWithAnErrorNamingTheSymbols)
{
    SymbolResolver resolver;
    bool answered = false;
    resolver.lookup({"fma", "ext"}, [&](llvm::Expected<SymbolResolver::LookupResult> r) {
        answered = true;
        ASSERT_FALSE(static_cast<bool>(r));
        EXPECT_EQ(llvm::toString(r.takeError()), "symbols not defined in the object: ext, fma");
    });
    EXPECT_TRUE(answered);

    llvm::Expected<SymbolResolver::LookupSet> mine = resolver.getResponsibilitySet({"weak"});
    ASSERT_TRUE(static_cast<bool>(mine));
    EXPECT_TRUE(mine->empty());
}

// Unbuffered: each write is in bytes at once, and a patch overwrites in
// place without moving the position.
TEST(ObjfileStream, WritesAtOnceAndPatchesInPlace)
{
    ObjfileStream s;
    s << "header";
    EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.end()), "header");
    s.pwrite("HE", 2, 0);
    s << "+body";
    EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.end()), "HEader+body");
    EXPECT_EQ(s.tell(), 11u);
}

// Bytes that are no object file stop the loader before it links anything.
TEST(ObjectFileDeathTest, BytesThatAreNoObjectAreFatal)
{
    ObjfileStream s;
    s << "not an object file";
    EXPECT_EXIT(ObjectFile obj(s), testing::ExitedWithCode(1),
                "^LLVM ERROR: unable to open the emitted object: The file was not recognized as a valid "
                "object file\n$");
}

} // namespace
