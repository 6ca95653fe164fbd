// The address table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "addr-tbl.h"
#include "runtime-globals.h"

namespace {

TEST(AddrTbl, SizeIsAPowerOfTwoOfAtLeastSixteen)
{
    // The size is rounded up to a power of two and never falls below 16, so 17 becomes 32 and 5
    // becomes 16, while 64 stays. The mask is the size less one, which only works as a bucket mask
    // for powers of two.
    const std::pair<int, int> cases[] = {{64, 64}, {5, 16}, {0, 16}, {16, 16}, {17, 32}, {1000, 1024}};
    for (auto [asked, size] : cases) {
        AddrTbl* tbl = MakeAddrTbl(19, asked);
        EXPECT_EQ(tbl->size, size) << asked;
        EXPECT_EQ(tbl->mask, Word(size - 1));
        FreeAddrTbl(tbl, false);
    }
}

TEST(AddrTbl, MapsAddressesToObjects)
{
    AddrTbl* tbl = MakeAddrTbl(3, 16);
    int a, b;
    // 0x1000 and 0x1080 share a bucket ((addr >> 3) & 15 is 0 for both).
    AddrTblInsert(tbl, 0x1000, &a);
    AddrTblInsert(tbl, 0x1080, &b);
    AddrTblInsert(tbl, 0x1000, &a);  // the same pair again: nothing
    EXPECT_EQ(tbl->numItems, 2);
    EXPECT_EQ(AddrTblLookup(tbl, 0x1000), &a);
    EXPECT_EQ(AddrTblLookup(tbl, 0x1080), &b);
    // 0x1100 falls in bucket 0 as well, so this miss has to pass both entries there; 0x1008 gives
    // bucket 1, which is empty.
    EXPECT_EQ(AddrTblLookup(tbl, 0x1100), nullptr);
    EXPECT_EQ(AddrTblLookup(tbl, 0x1008), nullptr);
    FreeAddrTbl(tbl, false);
}

TEST(AddrTbl, AppliesBucketByBucketNewestFirst)
{
    AddrTbl* tbl = MakeAddrTbl(0, 16);
    // With shift 0 the low four bits choose the bucket: 0x21, 0x01 and 0x11 share bucket 1, and
    // 0x02 goes to bucket 2. A new entry goes in front, hence the order 0x11, 0x01, 0x21.
    for (Word addr : {Word(0x21), Word(0x01), Word(0x11), Word(0x02)})
        AddrTblInsert(tbl, addr, nullptr);
    std::vector<Word> seen;
    // The lambda captures nothing, so the vector reaches it through the cd argument.
    AddrTblApply(tbl, &seen, [](Word addr, void* cd, void*) {
        static_cast<std::vector<Word>*>(cd)->push_back(addr);
    });
    EXPECT_EQ(seen, (std::vector<Word>{0x11, 0x01, 0x21, 0x02}));
    FreeAddrTbl(tbl, false);
}

TEST(AddrTbl, FreesItsObjectsWhenAsked)
{
    AddrTbl* tbl = MakeAddrTbl(3, 16);
    for (Word i = 0; i < 40; i++)
        AddrTblInsert(tbl, 0x8000 + 8 * i, malloc(16));
    FreeAddrTbl(tbl, true);  // the leak checker of the sanitizer build tells
}

TEST(AddrTblDeathTest, TwoObjectsForOneAddressAreFatal)
{
    MLCmdName = "prog";
    AddrTbl* tbl = MakeAddrTbl(3, 16);
    int a, b;
    AddrTblInsert(tbl, 0x4000, &a);
    // The second insertion runs in a child process, so the table here still holds only the first
    // pair and can be freed.
    EXPECT_EXIT(AddrTblInsert(tbl, 0x4000, &b), testing::ExitedWithCode(1),
                "prog: Fatal error -- AddrTblInsert: 0x4000 mapped to multiple objects\n");
    FreeAddrTbl(tbl, false);
    MLCmdName = "runtime";
}

}  // namespace
