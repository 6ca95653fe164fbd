// Prints the talvo_heap_image that the linker chose for this program and
// checks it: with a heap file argument, against that file's embedding (word
// 2n+1, the bytes, zero padding); without one, against the one zero word
// that stands for "no image".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern "C" const uint64_t talvo_heap_image[];

#ifdef TALVO_PROBE_STAND_IN
// Defined next to the stand-in's weak talvo_heap_image: calling it brings
// that definition into the link whether or not another one is there.
extern "C" int talvo_stand_in_linked();
#else
static int talvo_stand_in_linked() { return 0; }
#endif

static bool HoldsFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t n = (file.size() + 7) / 8 * 8;
    std::string padded = file + std::string(n - file.size(), '\0');
    return talvo_heap_image[0] == 2 * n + 1 &&
           std::memcmp(talvo_heap_image + 1, padded.data(), n) == 0;
}

int main(int argc, char** argv)
{
    std::printf("talvo_heap_image[0] = %llu, stand-in linked: %d\n",
                static_cast<unsigned long long>(talvo_heap_image[0]), talvo_stand_in_linked());
    bool ok = argc > 1 ? HoldsFile(argv[1]) : talvo_heap_image[0] == 0;
    std::puts(ok ? "as expected" : "NOT as expected");
    return ok ? 0 : 1;
}
