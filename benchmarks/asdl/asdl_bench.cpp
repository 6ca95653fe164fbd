// Reading benchmarks of the ASDL pickle library:
// values per second for each primitive (items_per_second) and MB/s over a
// large buffer (bytes_per_second).  Not part of CTest; run by hand:
//   build/benchmarks/asdl/asdl_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "asdl/asdl.hpp"

namespace {

constexpr int kValues = 1 << 20; // values per buffer

// A buffer of kValues values, written by `put`.
template <typename Put>
std::string make_pickle(Put put, int count = kValues)
{
    // The generator starts from the same seed each time, so a given put yields the same sequence
    // of random draws in every call.
    asdl::memory_outstream os;
    std::mt19937_64 rng(1);
    for (int i = 0; i < count; ++i) {
        put(os, rng);
    }
    return os.get_pickle();
}

// Runs `read` over the buffer `count` times per iteration; the stream is
// made (and the buffer copied into it) outside the timed region.
template <typename Read>
void run_reads(benchmark::State& state, const std::string& pickle, int count, Read read)
{
    // Reading uses a stream up, so each iteration needs a fresh one. count must not exceed the
    // number of values in the pickle, or read would run past its end.
    for (auto _ : state) {
        state.PauseTiming();
        // The stream is on the heap so that its destruction, like its construction, can fall where
        // the clock is paused; a local would be destroyed after the last ResumeTiming.
        auto* is = new asdl::memory_instream(pickle);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            read(*is);
        }
        state.PauseTiming();
        delete is;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pickle.size()));
}

// uint of a given encoded length (1 to 4 bytes)
void BM_ReadUint(benchmark::State& state)
{
    const int len = static_cast<int>(state.range(0));
    // Smallest and largest value for each length, indexed by len - 1. A value has two bits fewer
    // than its bytes hold: 6, 14, 22 or 30.
    const uint32_t lo[] = {0, 0x40, 0x4000, 0x400000};
    const uint32_t hi[] = {0x3F, 0x3FFF, 0x3FFFFF, 0x3FFFFFFF};
    const std::string p = make_pickle([&](asdl::outstream& os, std::mt19937_64& rng) {
        // The + 1 makes hi reachable. For len 2 the draw is 0x40 + r % 0x3FC0, which spans 0x40 to
        // 0x3FFF.
        asdl::write_uint(os, lo[len - 1] + static_cast<uint32_t>(rng() % (hi[len - 1] - lo[len - 1] + 1)));
    });
    run_reads(state, p, kValues, [](asdl::instream& is) { benchmark::DoNotOptimize(asdl::read_uint(is)); });
}
BENCHMARK(BM_ReadUint)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_ReadInt(benchmark::State& state)
{
    const int len = static_cast<int>(state.range(0));
    // Bounds of the non-negative values, one bit narrower than for uint because the sign takes a
    // bit: 5, 13, 21 or 29 bits.
    const int32_t mlo[] = {0, 0x20, 0x2000, 0x200000};
    const int32_t mhi[] = {0x1F, 0x1FFF, 0x1FFFFF, 0x1FFFFFFF};
    const std::string p = make_pickle([&](asdl::outstream& os, std::mt19937_64& rng) {
        const int32_t m = mlo[len - 1] + static_cast<int32_t>(rng() % static_cast<uint64_t>(mhi[len - 1] - mlo[len - 1] + 1));
        // ~m is -m - 1, so the negative half mirrors the range exactly: for len 1, 0 to 31 becomes
        // -1 to -32, and the encoded length stays the same.
        asdl::write_int(os, (rng() & 1) != 0 ? m : ~m);
    });
    run_reads(state, p, kValues, [](asdl::instream& is) { benchmark::DoNotOptimize(asdl::read_int(is)); });
}
BENCHMARK(BM_ReadInt)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_ReadBoolByte(benchmark::State& state)
{
    const std::string p = make_pickle([](asdl::outstream& os, std::mt19937_64& rng) {
        os.putb(static_cast<uint8_t>(1 + (rng() & 1)));
    });
    run_reads(state, p, kValues, [](asdl::instream& is) {
        const uint8_t b = is.getb();
        // The tag check is part of the timed work. The writer emits just 1 and 2, so the
        // invalidTag branch is not taken here.
        if (b != 1 && b != 2) {
            is.invalidTag(b, "bool");
        }
        benchmark::DoNotOptimize(b == 2);
    });
}
BENCHMARK(BM_ReadBoolByte)->Unit(benchmark::kMillisecond);

// strings of a given length
void BM_ReadString(benchmark::State& state)
{
    const std::size_t len = static_cast<std::size_t>(state.range(0));
    // Aims at 64 MiB, counting 4 bytes of overhead per string, with at least 64 strings: length
    // 1024 gives 65280, while 1 << 20 gives 63 and is raised to 64. Lengths 0 and 8 exceed kValues
    // and are cut to it below.
    const int count = static_cast<int>(std::max<std::size_t>(64, (64u << 20) / (len + 4)));
    const std::string p = make_pickle(
        [&](asdl::outstream& os, std::mt19937_64& rng) {
            std::string s(len, '\0');
            for (char& c : s) {
                c = static_cast<char>('a' + rng() % 26);
            }
            asdl::write_string(os, s);
        },
        std::min(count, kValues));
    // The count must be clipped exactly as it was for writing.
    run_reads(state, p, std::min(count, kValues),
              [](asdl::instream& is) { benchmark::DoNotOptimize(asdl::read_string(is)); });
}
BENCHMARK(BM_ReadString)->Arg(0)->Arg(8)->Arg(64)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// arbitrary-precision integers of a given number of bits
void BM_ReadInteger(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    const int count = bits > 256 ? kValues / 16 : kValues;
    const std::string p = make_pickle(
        [&](asdl::outstream& os, std::mt19937_64& rng) {
            // Rounds up to whole 32-bit digits: 6 and 20 bits take one digit, 1024 bits take 32.
            std::vector<uint32_t> d(static_cast<std::size_t>((bits + 31) / 32));
            for (auto& x : d) {
                x = static_cast<uint32_t>(rng());
            }
            // Forces the top bit of d[0], the leading digit, so that each value has exactly the
            // requested length. For 20 bits the mask is 0xFFFFF and the set bit 0x80000. Multiples
            // of 32 need their own branch, as the shift count would be -1.
            if (bits % 32 != 0) {
                d[0] = (d[0] & ((1u << (bits % 32)) - 1)) | (1u << (bits % 32 - 1));
            } else {
                d[0] |= 0x80000000u;
            }
            asdl::integer(static_cast<bool>(rng() & 1), d).write(os);
        },
        count);
    run_reads(state, p, count, [](asdl::instream& is) {
        asdl::integer v(is);
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK(BM_ReadInteger)->Arg(6)->Arg(20)->Arg(32)->Arg(64)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_ReadIntegerOption(benchmark::State& state)
{
    const std::string p = make_pickle([](asdl::outstream& os, std::mt19937_64& rng) {
        // About half the options are a lone 0 byte; the others are a 1 byte followed by an integer
        // of at most 44 bits, never negative.
        if ((rng() & 1) != 0) {
            os.putb(0);
        } else {
            os.putb(1);
            asdl::integer(static_cast<int64_t>(rng() >> 20)).write(os);
        }
    });
    run_reads(state, p, kValues,
              [](asdl::instream& is) { benchmark::DoNotOptimize(asdl::read_integer_option(is)); });
}
BENCHMARK(BM_ReadIntegerOption)->Unit(benchmark::kMillisecond);

// sequences of small nodes
struct Leaf {
    int32_t v;
    static Leaf* read(asdl::instream& is) { return new Leaf{asdl::read_int(is)}; }
};

void BM_ReadSeq(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    // n + 1 counts the length as a value too, and avoids dividing by zero for n = 0. For n = 4
    // this gives 209715 sequences; items per second therefore means sequences, not elements.
    const int count = std::max(1, kValues / static_cast<int>(n + 1));
    const std::string p = make_pickle(
        [&](asdl::outstream& os, std::mt19937_64& rng) {
            asdl::write_uint(os, n);
            for (uint32_t i = 0; i < n; ++i) {
                asdl::write_int(os, static_cast<int32_t>(rng() % 1000));
            }
        },
        count);
    run_reads(state, p, count, [](asdl::instream& is) {
        std::vector<Leaf*> v = asdl::read_seq<Leaf>(is);
        // The nodes belong to the caller. Freeing them is timed along with their allocation.
        for (Leaf* l : v) {
            delete l;
        }
    });
}
BENCHMARK(BM_ReadSeq)->Arg(0)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// ---------------------------------------------- MB/s over a large buffer

// raw bytes with getb over 64 MiB
void BM_GetbLargeBuffer(benchmark::State& state)
{
    const std::size_t size = 64u << 20;
    std::string p(size, '\0');
    std::mt19937_64 rng(3);
    for (char& c : p) {
        c = static_cast<char>(rng());
    }
    // One item is one byte here, and 64 << 20 still fits in an int.
    run_reads(state, p, static_cast<int>(size), [](asdl::instream& is) { benchmark::DoNotOptimize(is.getb()); });
}
BENCHMARK(BM_GetbLargeBuffer)->Unit(benchmark::kMillisecond);

// A mixed pickle of about 32 MiB, shaped like a CFG unit: tags, small ints,
// uints, short strings, integers, options.
std::string mixed_pickle(int records)
{
    return make_pickle(
        [](asdl::outstream& os, std::mt19937_64& rng) {
            // The order of these writes must match the reads in read_mixed_record.
            os.putb(static_cast<uint8_t>(1 + rng() % 12));          // tag
            asdl::write_uint(os, static_cast<uint32_t>(rng() % 5000)); // count-ish
            asdl::write_int(os, static_cast<int32_t>(rng() % 200) - 100);
            asdl::write_string(os, "v" + std::to_string(rng() % 100000));
            // The random shift spreads the magnitudes: a shift of 60 leaves 0 to 15, while a shift
            // of 0 keeps all 64 bits and can come out negative.
            asdl::integer(static_cast<int64_t>(rng() >> (rng() % 64))).write(os);
            // Stands for an option's tag alone: no value follows even a 1, so it has to be read
            // back with getb, not as an option.
            os.putb(static_cast<uint8_t>(rng() & 1));
            os.putb(static_cast<uint8_t>(1 + (rng() & 1))); // bool
        },
        records);
}

void read_mixed_record(asdl::instream& is)
{
    benchmark::DoNotOptimize(is.getb());
    benchmark::DoNotOptimize(asdl::read_uint(is));
    benchmark::DoNotOptimize(asdl::read_int(is));
    benchmark::DoNotOptimize(asdl::read_string(is));
    asdl::integer v(is);
    benchmark::DoNotOptimize(v);
    const uint8_t opt = is.getb();
    benchmark::DoNotOptimize(opt);
    benchmark::DoNotOptimize(is.getb());
}

void BM_MixedLargeBuffer(benchmark::State& state)
{
    const int records = 1 << 21;
    const std::string p = mixed_pickle(records);
    run_reads(state, p, records, read_mixed_record);
}
BENCHMARK(BM_MixedLargeBuffer)->Unit(benchmark::kMillisecond);

// the same pickle read from a file
void BM_MixedLargeFile(benchmark::State& state)
{
    const int records = 1 << 21;
    const std::string p = mixed_pickle(records);
    // The process id keeps benchmark processes running at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("asdl-bench-" + std::to_string(getpid()))).string();
    {
        // The enclosing block closes the file, and so flushes it, before the first read.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(p.data(), static_cast<std::streamsize>(p.size()));
    }
    for (auto _ : state) {
        // Unlike in run_reads, opening and closing the stream are timed here.
        asdl::file_instream is(path);
        for (int i = 0; i < records; ++i) {
            read_mixed_record(is);
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_MixedLargeFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
