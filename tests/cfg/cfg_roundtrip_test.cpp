// Random whole units: written, read back, compared; the reader takes
// exactly the bytes written.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfg-test-util.hpp"

namespace {

using talvo::cfgtest::RandomSource;

TEST(CfgRoundTrip, RandomUnitsReadBackEqual)
{
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomSource r(seed);
        const int depth = 1 + static_cast<int>(seed % 8);
        std::unique_ptr<CFG::comp_unit> unit(
            talvo::cfgtest::randomUnit(r, static_cast<std::size_t>(r.below(4000)), depth));
        const std::string bytes = talvo::cfgtest::pickle(*unit);

        // bytes after the unit are not the reader's business
        cfgtest_util::CountingStream s(bytes + std::string("\x05\xFF\x00", 3));
        std::unique_ptr<CFG::comp_unit> back(CFG::comp_unit::read(s.stream()));
        EXPECT_EQ(s.consumed(), bytes.size());
        ASSERT_TRUE(talvo::cfgtest::equal(*unit, *back))
            << talvo::cfgtest::show(*unit) << "\n  read back as\n" << talvo::cfgtest::show(*back);
        EXPECT_EQ(talvo::cfgtest::pickle(*back), bytes);
        EXPECT_EQ(talvo::cfgtest::countNodes(*back), talvo::cfgtest::countNodes(*unit));
    }
}

// Equality looks at every field: a unit differs from itself with any one
// value changed.
TEST(CfgRoundTrip, EqualityNoticesOneChangedField)
{
    RandomSource r(7);
    std::unique_ptr<CFG::comp_unit> a(talvo::cfgtest::randomUnit(r, 500, 5));
    std::unique_ptr<CFG::comp_unit> b(talvo::cfgtest::readUnit(talvo::cfgtest::pickle(*a)));
    ASSERT_TRUE(talvo::cfgtest::equal(*a, *b));
    b->entry->attrs->attrBool3 = !b->entry->attrs->attrBool3;
    EXPECT_FALSE(talvo::cfgtest::equal(*a, *b));
    b->entry->attrs->attrBool3 = !b->entry->attrs->attrBool3;
    b->entry->frags[0]->label += 1;
    EXPECT_FALSE(talvo::cfgtest::equal(*a, *b));
    b->entry->frags[0]->label -= 1;
    b->moduleName += "x";
    EXPECT_FALSE(talvo::cfgtest::equal(*a, *b));
}

} // namespace
