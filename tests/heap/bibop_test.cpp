/*
 * Checks the two-level table that maps addresses to page marks: marking must change exactly the
 * given pages, and the per-table counts must follow. The addresses serve only as keys and are
 * never dereferenced.
 */
#include <gtest/gtest.h>

#include "heap.h"

namespace {

struct MarkCase {
    uint64_t base;
    uint64_t pages;
};

// Ranges inside one level-2 table, at its ends and across 4 GiB boundaries.
const MarkCase Cases[] = {
    {0x7f0000000000, 1},
    {0x7f0000000000, 16384},
    {0x100000000 - 2 * BibopPageSzB, 5},
    {0x300000000 - BibopPageSzB, 16386},
};

class MarkRegionTest : public testing::TestWithParam<MarkCase> {};

TEST_P(MarkRegionTest, MarksExactlyTheRangeAndUnmarksIt)
{
    const MarkCase& c = GetParam();
    Bibop table = InitBibop();
    const uint64_t size = c.pages * BibopPageSzB;
    MarkRegion(table, reinterpret_cast<void*>(c.base), size, 0x1400);

    // The last byte of the page before the range.
    EXPECT_EQ(LookupAid(table, c.base - 1), AidUnmapped);
    EXPECT_EQ(LookupAid(table, c.base), 0x1400);
    EXPECT_EQ(LookupAid(table, c.base + size - 8), 0x1400);
    EXPECT_EQ(LookupAid(table, c.base + size), AidUnmapped);
    // A range may span several level-2 tables. The third case has 2 pages below the 4 GiB boundary
    // and 3 above, so the counts must add up to 5.
    int32_t total = 0;
    for (uint64_t i = (c.base >> 32); i <= ((c.base + size - 1) >> 32); i++) {
        ASSERT_NE(table[i], UnmappedL2);
        total += table[i]->count;
    }
    EXPECT_EQ(total, int32_t(c.pages));
    // Unused entries share this table, so a mark written into it would show up in all of them.
    EXPECT_EQ(UnmappedL2->count, 0);
    EXPECT_EQ(UnmappedL2->page[0], AidUnmapped);

    MarkRegion(table, reinterpret_cast<void*>(c.base), size, AidUnmapped);
    EXPECT_EQ(LookupAid(table, c.base), AidUnmapped);
    EXPECT_EQ(table[c.base >> 32]->count, 0);
    FreeBibop(table);
}

INSTANTIATE_TEST_SUITE_P(Ranges, MarkRegionTest, testing::ValuesIn(Cases));

TEST(MarkRegion, RemarkingKeepsTheCount)
{
    Bibop table = InitBibop();
    void* base = reinterpret_cast<void*>(0x500000000);
    MarkRegion(table, base, 4 * BibopPageSzB, 0x1100);
    MarkRegion(table, base, 2 * BibopPageSzB, 0x2100);
    // Two of the four pages are marked again and must not be counted twice.
    EXPECT_EQ(table[5]->count, 4);
    EXPECT_EQ(LookupAid(table, 0x500000000), 0x2100);
    EXPECT_EQ(LookupAid(table, 0x500000000 + 3 * BibopPageSzB), 0x1100);
    FreeBibop(table);
}

}  // namespace
