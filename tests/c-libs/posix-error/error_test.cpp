// "POSIX-Error": error texts, and the error numbers that ML code knows by
// name.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "c-libraries.h"
#include "lib-test.h"
#include "ml-values.h"
#include "posix-error/posix-error.h"

namespace {

class ErrorLib : public LibTest {
protected:
    ErrorLib() : LibTest(POSIX_Error_Library.name) {}
};

std::pair<int64_t, std::string> ReadPair(MLValue p)
{
    std::vector<MLValue> f = GetFields(p);
    return {GetInt(f.at(0)), GetString(f.at(1))};
}

TEST_F(ErrorLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_Error_Library, {
        {"errmsg", _ml_P_Error_errmsg},
        {"geterror", _ml_P_Error_geterror},
        {"listerrors", _ml_P_Error_listerrors},
    }));
}

TEST_F(ErrorLib, ErrmsgGivesThePlatformsText)
{
    // A copy: the text of an unknown number lives until the next strerror.
    for (int err : {ENOENT, EINTR, 0, 9999}) {
        std::string text = strerror(err);
        EXPECT_EQ(GetString(Call("errmsg", MkInt(err))), text) << err;
    }
}

TEST_F(ErrorLib, GeterrorNamesKnownNumbers)
{
    using P = std::pair<int64_t, std::string>;
    EXPECT_EQ(ReadPair(Call("geterror", MkInt(ENOENT))), P(ENOENT, "noent"));
    EXPECT_EQ(ReadPair(Call("geterror", MkInt(E2BIG))), P(E2BIG, "toobig"));
    EXPECT_EQ(ReadPair(Call("geterror", MkInt(ENOTSUP))), P(ENOTSUP, "notsup"));
    EXPECT_EQ(ReadPair(Call("geterror", MkInt(9999))), P(-1, "<UNKNOWN>"));
}

TEST_F(ErrorLib, ListerrorsRunsFromAccesToXdev)
{
    MLValue list = InRoom("listerrors", MLUnit);
    EXPECT_TRUE(RoomKept());
    std::vector<std::pair<int64_t, std::string>> pairs;
    for (MLValue p : GetList(list)) pairs.push_back(ReadPair(p));
    ASSERT_EQ(pairs.size(), 43u);
    EXPECT_EQ(pairs.front(), std::make_pair(int64_t(EACCES), std::string("acces")));
    EXPECT_EQ(pairs.back(), std::make_pair(int64_t(EXDEV), std::string("xdev")));
    // In order of the names, and each number named by its own row.
    for (size_t i = 0; i + 1 < pairs.size(); i++) EXPECT_LT(pairs[i].second, pairs[i + 1].second);
    for (auto& [number, name] : pairs) {
        EXPECT_EQ(ReadPair(Call("geterror", MkInt(number))).second, name);
    }
}

}  // namespace
