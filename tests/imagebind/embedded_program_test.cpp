// A program made by talvo_add_embedded_program from a heap image that
// imagebind bound: it holds the image as talvo_heap_image and runs it.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "elf-symbol.h"
#include "run-imagebind.h"

namespace {

TEST(EmbeddedProgram, HoldsTheImageAsTalvoHeapImage)
{
    std::string image = ReadFile(TALVO_EMBEDDED_IMAGE);
    ASSERT_FALSE(image.empty());
    std::optional<ElfSymbol> sym = ReadElfSymbol(TALVO_EMBEDDED_PROGRAM, "talvo_heap_image");
    ASSERT_TRUE(sym);
    uint64_t n = (image.size() + 7) / 8 * 8;
    ASSERT_EQ(sym->bytes.size(), 8 + n);
    EXPECT_EQ(std::string(sym->bytes.begin() + 8, sym->bytes.begin() + 8 + image.size()), image);
}

TEST(EmbeddedProgram, RunsTheImageWithoutLoadOrBoot)
{
    std::string dir = ScratchDir();
    Outcome o = RunProgram(TALVO_EMBEDDED_PROGRAM, {}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    // The image's ML code prints a string of its saved data.
    EXPECT_EQ(o.err, "resumed the saved heap image\n");
    // "@SMLload" still takes a file instead.
    o = RunProgram(TALVO_EMBEDDED_PROGRAM, {"@SMLload=missing"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err, "");
}

}  // namespace
