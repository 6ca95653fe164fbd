// The image is opaque here: its bytes are neither checked nor interpreted.
#include "read-heap-file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace talvo {
namespace {

std::optional<std::vector<char>> readFailed(const std::string& name)
{
    std::fprintf(stderr, "[FATAL ERROR] unable to read heap file '%s'\n", name.c_str());
    return std::nullopt;
}

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<std::vector<char>> readHeapFile(const std::string& name)
{
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(name, ec);
    if (ec)
        return readFailed(name);
    // Rounds up to a multiple of 8: 13 bytes give 16, the last three staying zero, while 16 stays
    // 16.
    std::vector<char> image((size + 7) & ~uintmax_t(7), 0);
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "rb"));
    // Asks for size bytes, not image.size(), since the padding is not in the file; a file that
    // shrank since file_size fails here.
    if (!f || std::fread(image.data(), 1, size, f.get()) != size)
        return readFailed(name);
    return image;
}

}  // namespace talvo
