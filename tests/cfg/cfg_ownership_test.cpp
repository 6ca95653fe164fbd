// Deleting a unit frees its whole tree.  This program counts the blocks
// that operator new hands out and that are not yet deleted, so every node,
// vector and string that a read or a build allocated must be gone once the
// unit is deleted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "cfg-test-util.hpp"

namespace {
long liveBlocks = 0;
}

void* operator new(std::size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    ++liveBlocks;
    return p;
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    if (p != nullptr) {
        --liveBlocks;
        std::free(p);
    }
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

using cfgtest_util::hexBytes;

// The blocks a unit read from `bytes` holds, checking that deleting it
// returns every one of them.
long blocksOfUnitRead(const std::string& bytes)
{
    asdl::memory_instream is(bytes);
    const long before = liveBlocks;
    CFG::comp_unit* unit = CFG::comp_unit::read(is);
    const long held = liveBlocks - before;
    EXPECT_GE(static_cast<std::size_t>(held), talvo::cfgtest::countNodes(*unit));
    delete unit;
    EXPECT_EQ(liveBlocks, before);
    return held;
}

TEST(CfgOwnership, DeletingAReadUnitFreesEveryNode)
{
    // every node of the smallest unit: unit, cluster, attrs, frag, APPLY, VAR,
    // plus the vector storage of the unit's one fragment
    EXPECT_EQ(blocksOfUnitRead(hexBytes("01 6D 00 01 01 01 01 01 01 00 03 01 05 00 00 00")), 7);
    for (uint64_t seed = 100; seed < 140; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        talvo::cfgtest::RandomSource r(seed);
        std::unique_ptr<CFG::comp_unit> unit(talvo::cfgtest::randomUnit(r, 3000, 7));
        blocksOfUnitRead(talvo::cfgtest::pickle(*unit));
    }
}

TEST(CfgOwnership, DeletingABuiltUnitFreesEveryNode)
{
    using namespace talvo::cfgtest;
    const long before = liveBlocks;
    CFG::comp_unit* unit = makeUnit(
        "m",
        makeCluster({makeFrag(CFG::frag_kind::STANDARD_FUNCTION, 1,
                              {makeParam(5, new CFG::PTRt()), makeParam(6, new CFG::NUMt(64))},
                              new CFG::ALLOC(CFG_Prim::RAW_RECORD::make(
                                                 asdl::integer(0x1234), 8,
                                                 {new CFG_Prim::raw_ty(CFG_Prim::numkind::INT, 64)}),
                                             {new CFG::VAR(6)}, 7,
                                             new CFG::GOTO(2, {new CFG::VAR(7)}))),
                     makeFrag(CFG::frag_kind::INTERNAL_FRAGMENT, 2,
                              {makeParam(8, new CFG::PTRt())},
                              new CFG::APPLY(new CFG::VAR(5), {makeNum(-3, 64)},
                                             {new CFG::TAGt()}))}),
        {makeCluster({makeFrag(CFG::frag_kind::KNOWN_FUNCTION, 9, {},
                               new CFG::THROW(new CFG::LABEL(1), {}, {}))})});
    EXPECT_GT(liveBlocks, before);
    // the written unit reads back as built
    std::unique_ptr<CFG::comp_unit> back(readUnit(pickle(*unit)));
    EXPECT_TRUE(equal(*unit, *back));
    back.reset();
    delete unit;
    EXPECT_EQ(liveBlocks, before);
}

} // namespace
