// The reader's byte source over a block of memory, which the blast reader
// shares: reads never pass the block's end, seeks go anywhere inside it.
// Over memory and over a file alike it knows where it reads and how many
// bytes the image can hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <numeric>
#include <vector>

#include "heap-io.h"

namespace {

struct Step {
    enum { Read, Seek } op;
    uint64_t arg;       // bytes to read, or the offset to seek to
    int result;
    uint8_t first;      // first byte read (reads that succeed)
};

struct InputCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class MemInput : public testing::TestWithParam<InputCase> {};

TEST_P(MemInput, FollowsItsSteps)
{
    std::vector<uint8_t> block(64);
    std::iota(block.begin(), block.end(), 0);
    HeapInput in = HeapIO_MemInput(block.data(), block.size(), "block");
    uint64_t at = 0;
    for (const Step& s : GetParam().steps) {
        std::vector<uint8_t> buf(s.arg + 1, 0xee);
        testing::internal::CaptureStderr();
        int r = s.op == Step::Read ? HeapIO_ReadBlock(&in, buf.data(), s.arg) : HeapIO_Seek(&in, s.arg);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(r, s.result) << (s.op == Step::Read ? "read " : "seek ") << s.arg;
        if (s.op == Step::Read && r == 1 && s.arg > 0) {
            EXPECT_EQ(buf[0], s.first);
        }
        if (s.op == Step::Read) {
            EXPECT_EQ(buf[s.arg], 0xee) << "wrote past the request";
        }
        if (s.op == Step::Read && r == 0) {
            // The cause names the input and ends its line.
            EXPECT_NE(err.find("missing data in memory object \"block\"\n"), std::string::npos) << err;
        }
        if (r == 1) {
            at = s.op == Step::Read ? at + s.arg : s.arg;
        }
        EXPECT_EQ(HeapIO_Tell(&in), at);
        EXPECT_EQ(HeapIO_Length(&in), block.size());
    }
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Table, MemInput,
    testing::Values(InputCase{"WholeBlock", {{S::Read, 64, 1, 0}, {S::Read, 1, 0, 0}, {S::Read, 0, 1, 0}}},
                    InputCase{"PastTheEnd", {{S::Read, 60, 1, 0}, {S::Read, 5, 0, 0}, {S::Read, 4, 1, 60}}},
                    InputCase{"SeekBackwards", {{S::Read, 40, 1, 0}, {S::Seek, 8, 1, 0}, {S::Read, 56, 1, 8}}},
                    InputCase{"SeekForwards", {{S::Seek, 63, 1, 0}, {S::Read, 1, 1, 63}, {S::Read, 1, 0, 0}}},
                    InputCase{"SeekToTheEndFails", {{S::Seek, 64, 0, 0}, {S::Seek, ~uint64_t(0), 0, 0}, {S::Read, 2, 1, 0}}}),
    [](const testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

// A file input reads across its end only as far as the file goes.
TEST(FileInput, ReportsTheShortRead)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite("0123456789", 1, 10, f);
    rewind(f);
    HeapInput in = HeapIO_FileInput(f, "tmp");
    char buf[16] = {};
    EXPECT_EQ(HeapIO_ReadBlock(&in, buf, 4), 1);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(HeapIO_Tell(&in), 4u);
    EXPECT_EQ(HeapIO_Seek(&in, 8), 1);
    EXPECT_EQ(HeapIO_Tell(&in), 8u);
    EXPECT_EQ(HeapIO_Length(&in), 10u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HeapIO_ReadBlock(&in, buf, 5), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unexpected eof when attempting to read 3 bytes from image"),
              std::string::npos);
    fclose(f);
}

// A pipe has no size to check against: only its reads bound it.
TEST(FileInput, PipeHasNoKnownLength)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* f = fdopen(fds[0], "rb");
    ASSERT_NE(f, nullptr);
    HeapInput in = HeapIO_FileInput(f, "pipe");
    EXPECT_EQ(HeapIO_Length(&in), UINT64_MAX);
    fclose(f);
    close(fds[1]);
}

}  // namespace
