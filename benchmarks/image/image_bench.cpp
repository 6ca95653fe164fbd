// Heap-image throughput, printed as MB/s and as ratios to a baseline
// measured in the same run: exporting a heap of a few MB and of a few
// hundred MB against fwrite of as many bytes to a file in the same
// directory, and importing it against fread of the file.  Every round
// measures the image and its baselines one after the other; each ratio is
// given for the fastest and for the median round.
//
//   image_bench [DIR]     (default: the current directory, which must be
//                         writable; the files are removed afterwards)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../bench-stats.h"
#include "c-globals.h"
#include "gc.h"
#include "heap-image.h"
#include "heap.h"
#include "image-format.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "runtime-globals.h"
#include "test-heap.h"
#include "writer.h"

namespace {

using bench::Samples;
using bench::Seconds;

FILE* Open(const std::string& path, const char* mode)
{
    FILE* f = fopen(path.c_str(), mode);
    if (f == nullptr) {
        perror(path.c_str());
        exit(1);
    }
    return f;
}

// About targetB bytes of live data: lists of records, strings and reals in
// generation 1 and older, held by argReg.
void BuildHeap(MLState* msp, uint64_t targetB)
{
    msp->argReg = MLNil;
    uint64_t built = 0;
    for (int64_t i = 0; built < targetB; i++) {
        if (NeedGC(msp, 4096))
            InvokeGC(msp, 0);
        MLValue s = MkString(msp, "image throughput sample " + std::to_string(i));
        MLValue r = MkTuple(msp, {MkInt(i), s, MkReal(msp, double(i)), StaticValue(_ML_string0)});
        msp->argReg = MkTuple(msp, {r, msp->argReg});
        built += 5 * 8 + 6 * 8 + 40 + 2 * 8 + 3 * 8;
    }
}

double WriteFileSeconds(const std::string& path, uint64_t n)
{
    std::vector<char> buf(1 << 20, 'x');
    return Seconds([&] {
        FILE* f = Open(path, "wb");
        for (uint64_t left = n; left > 0;) {
            size_t k = left < buf.size() ? size_t(left) : buf.size();
            fwrite(buf.data(), 1, k, f);
            left -= k;
        }
        fclose(f);
    });
}

double ReadFileSeconds(const std::string& path)
{
    std::vector<char> buf(1 << 20);
    return Seconds([&] {
        FILE* f = Open(path, "rb");
        while (fread(buf.data(), 1, buf.size(), f) > 0) {
        }
        fclose(f);
    });
}

uint64_t FileSize(const std::string& path)
{
    FILE* f = Open(path, "rb");
    fseek(f, 0, SEEK_END);
    uint64_t n = uint64_t(ftell(f));
    fclose(f);
    return n;
}

// Fastest and median round of plain / image: above 1 the image is faster.
void PrintRatio(const char* what, double mb, const Samples& image, const Samples& plain)
{
    std::printf("  %-28s %8.1f MB/s, ratio %.2f fastest, %.2f median\n", what, mb / image.Min(),
                plain.Min() / image.Min(), plain.Median() / image.Median());
}

void Measure(const std::string& dir, uint64_t targetB, int rounds)
{
    std::string img = dir + "/image-bench.amd64-darwin", plain = dir + "/image-bench.plain";
    Samples exportS, writerS, importS, writeS, readS;
    uint64_t n = 0;
    {
        TestHeap h(0, -1, -1);
        BuildHeap(h.msp, targetB);
        // The reader refuses an image with nowhere to resume: this one
        // returns at once.
        h.msp->pc = return_c;
        for (int r = 0; r < rounds; r++) {
            FILE* f = Open(img, "wb");
            exportS.Add(Seconds([&] { ExportHeapImage(h.msp, f); }));
            fclose(f);
            // The writer alone, on the heap that the export's collections
            // left.
            f = Open(img, "wb");
            Writer* wr = WR_OpenFile(f);
            writerS.Add(Seconds([&] { HeapIO_WriteImage(h.msp, KindHeapImage, wr, f); }));
            WR_Free(wr);
            fclose(f);
            n = FileSize(img);
            writeS.Add(WriteFileSeconds(plain, n));
            unlink(plain.c_str());
        }
    }
    // The reads start with the image in the page cache.
    ReadFileSeconds(img);
    for (int r = 0; r < rounds; r++) {
        readS.Add(ReadFileSeconds(img));
        HeapParams params = {0, -1, -1};
        MLState* msp = nullptr;
        importS.Add(Seconds([&] { msp = ImportHeapImage(img.c_str(), &params); }));
        FreeMLState(msp);
    }
    unlink(img.c_str());

    double mb = double(n) / 1e6;
    std::printf("%.1f MB image (fwrite %.1f MB/s, fread %.1f MB/s):\n", mb, mb / writeS.Min(), mb / readS.Min());
    PrintRatio("export", mb, exportS, writeS);
    PrintRatio("export without collections", mb, writerS, writeS);
    PrintRatio("import", mb, importS, readS);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    const char* usage = "usage: image_bench [DIR]\n";
    if (argc > 2) {
        fputs(usage, stderr);
        return 2;
    }
    // The images are written into DIR: a benchmark flag or a file there
    // is refused before any heap is built.
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), W_OK | X_OK) != 0) {
        fprintf(stderr, "image_bench: \"%s\" is not a writable directory\n%s", dir.c_str(), usage);
        return 2;
    }
    RecordGlobals();
    // The reader's progress messages are output, not reading.
    SilentLoad = 1;
    std::printf("ratios are plain-file time / image time (1.00: as fast as a plain file);\n"
                "export includes its two collections, import the relocation\n");
    Measure(dir, uint64_t(4) << 20, 9);
    Measure(dir, uint64_t(300) << 20, 5);
    return 0;
}
