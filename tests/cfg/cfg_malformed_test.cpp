// Malformed pickles: each one ends the process with status 1 and exactly
// one "[asdl] " line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg-read.hpp"
#include "cfg-test-util.hpp"

namespace {

using cfgtest_util::exactly;
using cfgtest_util::hexBytes;
using cfgtest_util::readOnly;

const std::string eofMessage = "[asdl] unexpected end of file reading from '<memory>'\n";

std::string badTag(int tag, const std::string& type)
{
    return "[asdl] invalid tag '" + std::to_string(tag) + "' for '" + type + "' in '<memory>'\n";
}

struct Bad {
    const char* type;
    void (*read)(const std::string&);
    const char* hex;
    std::string message;
};

#define ROW(T, hex, message) {#T, &readOnly<T>, hex, message}

// Each sum type with its name in messages and its number of constructors.
struct Sum {
    const char* name;
    void (*read)(const std::string&);
    int constructors;
};

const std::vector<Sum> sums = {
    {"c_type", &readOnly<CTypes::c_type>, 10}, {"alloc", &readOnly<CFG_Prim::alloc>, 4},
    {"arith", &readOnly<CFG_Prim::arith>, 2},  {"pure", &readOnly<CFG_Prim::pure>, 9},
    {"looker", &readOnly<CFG_Prim::looker>, 6}, {"setter", &readOnly<CFG_Prim::setter>, 8},
    {"branch", &readOnly<CFG_Prim::branch>, 6}, {"ty", &readOnly<CFG::ty>, 5},
    {"exp", &readOnly<CFG::exp>, 6},           {"stm", &readOnly<CFG::stm>, 11},
};

TEST(CfgMalformed, ATagOutsideEachSumIsReported)
{
    for (const Sum& sum : sums) {
        for (const int tag : {0, sum.constructors + 1, 255}) {
            SCOPED_TRACE(std::string(sum.name) + " tag " + std::to_string(tag));
            EXPECT_EXIT(sum.read(std::string(1, static_cast<char>(tag))),
                        testing::ExitedWithCode(1), exactly(badTag(tag, sum.name)));
        }
    }
}

const std::vector<Bad> badRows = {
    // a bad tag inside a value of another type
    ROW(CTypes::c_proto, "01 63 0B", badTag(11, "c_type")),
    ROW(CFG::exp, "04 07 00", badTag(7, "looker")),
    ROW(CFG::stm, "07 00", badTag(0, "branch")),
    ROW(CFG::comp_unit, "01 6D 00 01 01 01 01 01 01 00 0C", badTag(12, "stm")),
    // boolean and option bytes
    ROW(CFG_Prim::alloc, "02 05 03", badTag(3, "bool")),
    ROW(CFG_Prim::alloc, "04 02", badTag(2, "integer?")),
    ROW(CFG_Prim::pure, "02 03", badTag(3, "bool")),
    ROW(CFG_Prim::branch, "01 01 00 40 40", badTag(0, "bool")),
    ROW(CFG::stm, "0B 00", badTag(0, "bool")),
    ROW(CFG::attrs, "00 00", badTag(0, "bool")),
    ROW(CFG::attrs, "00 01 03", badTag(3, "bool")),
    ROW(CFG::attrs, "00 01 01 FF", badTag(255, "bool")),
    // the input ends: the byte read past the end is 0xFF, and the failure is
    // reported when a tag cannot be 0xFF, or by the next byte taken
    ROW(CTypes::c_type, "", badTag(255, "c_type")),
    ROW(CFG::stm, "01", badTag(255, "exp")),
    ROW(CFG::comp_unit, "", eofMessage),
    ROW(CFG::exp, "03 80", eofMessage),
    ROW(CFG::param, "40", eofMessage),
    // counts and lengths far beyond the input
    ROW(CFG::comp_unit, "FF FF FF FF", eofMessage),
    ROW(CFG::exp, "04 01 FF FF FF FF", badTag(255, "exp")),
    ROW(CFG::stm, "0A 00 FF FF FF FF", eofMessage),
};

#undef ROW

TEST(CfgMalformed, EachBadInputEndsWithItsMessage)
{
    for (const Bad& row : badRows) {
        SCOPED_TRACE(std::string(row.type) + " '" + row.hex + "'");
        const std::string bytes = hexBytes(row.hex);
        EXPECT_EXIT(row.read(bytes), testing::ExitedWithCode(1), exactly(row.message));
    }
}

// ------------------------------------------------------------- truncation

// Every cut of a unit's pickle fails: with an invalid tag 255 when the cut
// falls just before a tag, boolean or option byte, else with the end of
// the input, also when only the last byte of the last value is missing.
void expectEveryCutFails(const CFG::comp_unit& unit)
{
    talvo::cfgtest::ByteRoles roles;
    std::string bytes;
    {
        talvo::cfgtest::RecordByteRoles recording(roles);
        bytes = talvo::cfgtest::pickle(unit);
    }
    ASSERT_FALSE(roles.empty());
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
        const auto role = roles.find(cut);
        const std::string message = role != roles.end() ? badTag(255, role->second) : eofMessage;
        EXPECT_EXIT(readOnly<CFG::comp_unit>(bytes.substr(0, cut)), testing::ExitedWithCode(1),
                    exactly(message));
    }
}

TEST(CfgMalformed, EveryCutOfTheSmallestUnitFails)
{
    std::unique_ptr<CFG::comp_unit> unit(talvo::cfgtest::readUnit(
        hexBytes("01 6D 00 01 01 01 01 01 01 00 03 01 05 00 00 00")));
    expectEveryCutFails(*unit);
}

// The last byte of the last value missing: the reader takes 0xFF for it
// and asks for nothing more, so only the check after the whole unit can
// tell.
TEST(CfgMalformed, AUnitCutInsideItsLastValueFails)
{
    using namespace talvo::cfgtest;
    std::unique_ptr<CFG::comp_unit> unit(makeUnit(
        "m",
        makeCluster({makeFrag(CFG::frag_kind::STANDARD_FUNCTION, 1, {},
                              new CFG::APPLY(new CFG::VAR(5), {}, {}))}),
        {makeCluster({makeFrag(CFG::frag_kind::KNOWN_FUNCTION, 2, {},
                               new CFG::THROW(new CFG::LABEL(1), {}, {new CFG::NUMt(64)}))})}));
    const std::string bytes = pickle(*unit);
    ASSERT_EQ(bytes.substr(bytes.size() - 3), hexBytes("04 40 40"));  // NUMt of 64 bits
    EXPECT_EXIT(readOnly<CFG::comp_unit>(bytes.substr(0, bytes.size() - 1)),
                testing::ExitedWithCode(1), exactly(eofMessage));
    expectEveryCutFails(*unit);
}

TEST(CfgMalformed, EveryCutOfARandomUnitFails)
{
    for (const uint64_t seed : {13u, 14u, 15u}) {
        talvo::cfgtest::RandomSource r(seed);
        std::unique_ptr<CFG::comp_unit> unit(talvo::cfgtest::randomUnit(r, 150, 4));
        expectEveryCutFails(*unit);
    }
}

// ---------------------------------------------------------------- nesting

const std::string tooDeep = "[asdl] nesting deeper than " +
                            std::to_string(talvo::cfgcg::maxReadNesting) +
                            " levels reading from '<memory>'\n";

// A unit whose one fragment is a chain of `n` SETTER statements ending in a
// GOTO: unit, cluster, fragment and the chain nest n + 4 readers deep (the
// last statement's operator and the GOTO being the innermost).
std::string setterChainUnit(int n)
{
    std::string bytes = hexBytes("01 6D 00 01 01 01 01 01 01 00");
    const std::string setter("\x09\x01\x00", 3);
    bytes.reserve(bytes.size() + 3 * static_cast<std::size_t>(n) + 4);
    for (int i = 0; i < n; ++i) {
        bytes += setter;
    }
    return bytes + hexBytes("05 02 00 00");
}

TEST(CfgNesting, AUnitAtTheBoundIsRead)
{
    const int n = talvo::cfgcg::maxReadNesting - 4;
    std::unique_ptr<CFG::comp_unit> unit(talvo::cfgtest::readUnit(setterChainUnit(n)));
    // walked without recursion: the test's own helpers recurse, and in a
    // sanitizer build their frames are large
    int setters = 0;
    const CFG::stm* s = unit->entry->frags.at(0)->body;
    for (; s->_tag == 9; s = static_cast<const CFG::SETTER*>(s)->next) {
        ++setters;
    }
    EXPECT_EQ(setters, n);
    EXPECT_EQ(s->_tag, 5);
}

TEST(CfgNesting, ALevelMoreIsReported)
{
    EXPECT_EXIT(readOnly<CFG::comp_unit>(setterChainUnit(talvo::cfgcg::maxReadNesting - 3)),
                testing::ExitedWithCode(1), exactly(tooDeep));
}

TEST(CfgNesting, MegabytesOfNestingAreReportedNotOverflowed)
{
    EXPECT_EXIT(readOnly<CFG::comp_unit>(setterChainUnit(1'000'000)),
                testing::ExitedWithCode(1), exactly(tooDeep));
    // nested expressions and C types are bounded alike
    std::string selects;
    for (int i = 0; i < 1'000'000; ++i) {
        selects += std::string("\x06\x00", 2);
    }
    EXPECT_EXIT(readOnly<CFG::exp>(selects + hexBytes("01 05")), testing::ExitedWithCode(1),
                exactly(tooDeep));
    EXPECT_EXIT(readOnly<CTypes::c_type>(std::string(1'000'000, '\x08')),
                testing::ExitedWithCode(1), exactly(tooDeep));
}

} // namespace
