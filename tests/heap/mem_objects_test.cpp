/*
 * Checks the size, alignment and VMSizeB accounting of the objects from MEM_AllocMemObj, and that
 * their memory can be written and run, the latter by calling a few bytes of x86 machine code.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "heap.h"

namespace {

struct SizeCase {
    uint64_t request;
    uint64_t sizeB;
};

// Pages are 0x40000 bytes: one byte over a page takes two, and 0x123456 takes five, 0x140000.
const SizeCase Sizes[] = {{1, 0x40000}, {0x40000, 0x40000}, {0x40001, 0x80000}, {0x123456, 0x140000}};

class MemObjTest : public testing::TestWithParam<SizeCase> {};

TEST_P(MemObjTest, AlignedAndRoundedToWholePages)
{
    const SizeCase& c = GetParam();
    uint64_t before = VMSizeB;
    MemObj* m = MEM_AllocMemObj(c.request);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sizeB, c.sizeB);
    // The mapping is one page larger, which leaves room to align base; VMSizeB leaves that page
    // out.
    EXPECT_EQ(m->mapSizeB, c.sizeB + 0x40000);
    EXPECT_EQ(uint64_t(m->base) % 0x40000, 0u);
    EXPECT_GT(reinterpret_cast<char*>(m->base), static_cast<char*>(m->mapBase));
    EXPECT_LE(reinterpret_cast<char*>(m->base) + m->sizeB, static_cast<char*>(m->mapBase) + m->mapSizeB);
    EXPECT_EQ(VMSizeB, before + c.sizeB);
    m->base[m->sizeB / 8 - 1] = 42;
    MEM_FreeMemObj(m);
    EXPECT_EQ(VMSizeB, before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemObjTest, testing::ValuesIn(Sizes));

// ML code runs from heap memory.
TEST(MemObj, MemoryIsExecutable)
{
    MemObj* m = MEM_AllocMemObj(1);
    ASSERT_NE(m, nullptr);
    const unsigned char code[] = {0xb8, 0x2a, 0x00, 0x00, 0x00, 0xc3};  // mov eax, 42; ret
    memcpy(m->base, code, sizeof code);
    int (*fn)() = reinterpret_cast<int (*)()>(m->base);
    EXPECT_EQ(fn(), 42);
    MEM_FreeMemObj(m);
}

TEST(MemObj, FreeOfNullIsIgnored) { MEM_FreeMemObj(nullptr); }

// Faulting in ahead, in small or huge pages, from an unaligned start and
// over words already written, keeps every word and leaves the range
// writable and executable.
TEST(MemObj, FaultInKeepsContents)
{
    // One page, then 12 MiB, which is large enough to hold whole 2 MiB huge pages.
    for (uint64_t szB : {uint64_t(0x40000), uint64_t(12) << 20}) {
        MemObj* m = MEM_AllocMemObj(szB);
        ASSERT_NE(m, nullptr);
        uint64_t words = m->sizeB / 8;
        // A step of 509 words is under the 512 of a 4 KiB page, so each such page gets a word.
        // None of the values is 0, so a page replaced by a zeroed one would show.
        for (uint64_t i = 0; i < words; i += 509) m->base[i] = i * 3 + 1;
        // Starting three words in, the range still ends at the object's end.
        MEM_FaultIn(m->base + 3, m->sizeB - 3 * 8);
        for (uint64_t i = 0; i < words; i += 509) ASSERT_EQ(m->base[i], i * 3 + 1) << "word " << i;
        m->base[words - 1] = 7;
        const unsigned char code[] = {0xb8, 0x2a, 0x00, 0x00, 0x00, 0xc3};  // mov eax, 42; ret
        memcpy(m->base + 8, code, sizeof code);
        EXPECT_EQ(reinterpret_cast<int (*)()>(m->base + 8)(), 42);
        MEM_FreeMemObj(m);
    }
}

}  // namespace
