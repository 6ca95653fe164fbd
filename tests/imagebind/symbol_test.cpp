// The symbol talvo_heap_image as imagebind writes it: one little-endian word
// 2n+1 (n the file's size rounded up to a multiple of 8), then the file's
// bytes and zero padding up to n, in a global constant of size 8 + n.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf-symbol.h"
#include "run-imagebind.h"

namespace {

uint64_t Word0(const std::vector<uint8_t>& bytes)
{
    uint64_t w = 0;
    std::memcpy(&w, bytes.data(), sizeof w);
    return w;
}

// Checks that the object at path defines talvo_heap_image over contents.
void ExpectImageSymbol(const std::string& path, const std::string& contents)
{
    std::optional<ElfSymbol> sym = ReadElfSymbol(path, "talvo_heap_image");
    ASSERT_TRUE(sym) << "no talvo_heap_image in " << path;
    uint64_t n = (contents.size() + 7) / 8 * 8;
    EXPECT_EQ(sym->binding, STB_GLOBAL);
    EXPECT_EQ(sym->type, STT_OBJECT);
    EXPECT_TRUE(sym->sectionFlags & SHF_ALLOC) << sym->section;
    EXPECT_FALSE(sym->sectionFlags & SHF_WRITE) << sym->section;
    EXPECT_FALSE(sym->sectionFlags & SHF_TLS) << sym->section;
    EXPECT_GE(sym->sectionAlign, 8u);
    EXPECT_EQ(sym->value % 8, 0u);
    ASSERT_EQ(sym->bytes.size(), 8 + n);
    EXPECT_EQ(Word0(sym->bytes), 2 * n + 1);
    std::string image(sym->bytes.begin() + 8, sym->bytes.end());
    EXPECT_EQ(image.substr(0, contents.size()), contents);
    EXPECT_EQ(image.substr(contents.size()), std::string(n - contents.size(), '\0'));
}

class SymbolBytes : public testing::TestWithParam<size_t> {};

TEST_P(SymbolBytes, ObjectFileHoldsWordAndPaddedImage)
{
    std::string dir = ScratchDir();
    std::string contents = TestBytes(GetParam(), GetParam() + 1);
    WriteFile(dir + "/heap.amd64-darwin", contents);
    Outcome o = RunImagebind({"heap.amd64-darwin"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectImageSymbol(dir + "/heap.o", contents);
}

// Around the word boundaries, and images of many pages.
INSTANTIATE_TEST_SUITE_P(Sizes, SymbolBytes,
                         testing::Values(0, 1, 7, 8, 9, 13, 16, 4099, (1u << 20) + 5));

TEST(SymbolBytes, ThirteenBytesGiveWord33AndThreeZeros)
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", "hello, image!");
    ASSERT_EQ(RunImagebind({"h"}, dir).status, 0);
    std::optional<ElfSymbol> sym = ReadElfSymbol(dir + "/h.o", "talvo_heap_image");
    ASSERT_TRUE(sym);
    std::vector<uint8_t> expected = {33, 0, 0, 0, 0, 0, 0, 0};
    for (char c : std::string("hello, image!"))
        expected.push_back(static_cast<uint8_t>(c));
    expected.insert(expected.end(), 3, 0);
    EXPECT_EQ(sym->bytes, expected);
}

// The assembly output, assembled by the system's assembler, defines the
// same symbol as the object output.
TEST(AssemblyOutput, AssemblesToTheSameSymbol)
{
    std::string dir = ScratchDir();
    std::string contents = TestBytes(1000, 7) + std::string("\"\\\n\t", 4);
    WriteFile(dir + "/h", contents);
    Outcome o = RunImagebind({"-S", "h"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    std::string text = ReadFile(dir + "/h.s");
    EXPECT_NE(text.find("talvo_heap_image:"), std::string::npos) << text;
    EXPECT_NE(text.find(".globl\ttalvo_heap_image"), std::string::npos) << text;
    Outcome as = RunProgram(TALVO_ASSEMBLER, {"-c", "-x", "assembler", "h.s", "-o", "h-from-s.o"}, dir);
    ASSERT_EQ(as.status, 0) << as.err;
    ExpectImageSymbol(dir + "/h-from-s.o", contents);
}

}  // namespace
