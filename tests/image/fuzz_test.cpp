// A seeded mutation run of the image reader (the seed: FuzzSeed).  Each
// mutant of three samples (the sample world's heap image, the same world
// spread over generations, and a function image of its closure) is either
// refused, status 1 with the reader's fatal message, one line that names
// the image, or loads into a heap whose code objects take no more pages
// than the image holds and that CheckHeap finds sound after the import and
// after each collection of CollectAfterALoad: the younger generations
// alone, which read the cards that the reader lowered, then two major
// collections of every generation (the first leaves the image's objects
// in their generations, the second promotes them).  The reader ends the
// process on every refusal, so each mutant is read in a child of its own,
// with its address space bounded while it reads and its standard error
// kept in a file; a child that crashes, hangs, reports a sanitizer error
// or exits in any other way fails the test, named by its iteration and
// the mutations made.
//
// The mutations: bit flips, random bytes and words, words chosen among the
// image's own addresses (its objects, code objects, arenas and regions),
// descriptors of every tag and external words, placed anywhere, in an
// arena's data or in an object; the fields of the headers, the region
// records, the arena table and the code-object headers set to sizes and
// addresses near and far or to another field's value; objects added at an
// arena's end, also up to a word of the reader's map of object starts; a
// code-object header added; and cuts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <random>

#include "bigobj.h"
#include "fork-child.h"
#include "fuzz-seed.h"
#include "gc.h"
#include "heap-check.h"
#include "heap-image.h"
#include "heap.h"
#include "image-format.h"
#include "image-test-util.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "object-starts.h"
#include "runtime-globals.h"
#include "test-heap.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t Seed = 0x1a6e5eedull;
constexpr int Iterations = 2500;
// The test stops after this many failing mutants.
constexpr int MaxFailures = 5;
// Exit statuses of a child that loaded its mutant; its bound in seconds.
constexpr int LoadedSound = 70, LoadedUnsound = 71;
constexpr unsigned ChildSecs = 30;
const char* const LoadedMark = "[mutant loaded]\n";

// ---- the samples ----

// A field of the headers, the region records, the arena table or the
// code-object headers.
struct Field {
    std::string name;
    size_t at;
    int width;
};

// An object of an arena: where its descriptor (a pair's first word) lies
// in the file, and its number of data words.
struct Object {
    size_t at;
    uint64_t words;
};

// The data of an arena in the file, and its objects.
struct Arena {
    int gen, k;
    size_t at;
    uint64_t words;
    uint64_t roomWords;  // to the end of the arena's rounded size
    size_t sizeField;
    std::vector<Object> objects;
};

// A sample image and what the mutations aim at: its fields, its arenas,
// and the writer's addresses that its words may name: objects, code
// objects (their starts, insides and ends), and the bounds of arenas and
// regions.
struct Sample {
    const char* name;
    Bytes bytes;
    std::vector<Field> fields;
    std::vector<Arena> arenas;
    std::vector<uint64_t> objAddrs, codeAddrs, bounds;
    uint32_t numExterns;
    // After the last code-object header of the last generation with code,
    // and that generation's count of them.
    size_t codeEnd, codeCount;
};

Sample Analyse(const char* name, Bytes bytes)
{
    Sample s{name, std::move(bytes), {}, {}, {}, {}, {}, 0, 0, 0};
    const Bytes& b = s.bytes;
    ImageLayout l = ParseLayout(b);
    s.numExterns = Get<uint32_t>(b, l.externs);
    auto field = [&s](std::string n, size_t at, int width) { s.fields.push_back({std::move(n), at, width}); };
    auto fields = [&field](const std::string& what, size_t at, std::initializer_list<std::pair<const char*, int>> fs) {
        for (auto [n, w] : fs) {
            field(what + n, at, w);
            at += size_t(w);
        }
    };
    fields("image ", 0, {{"byteOrder", 4}, {"magic", 4}, {"kind", 4}});
    fields("heap ", l.heapHeader, {{"numVProcs", 4}, {"numGens", 4}, {"numArenas", 4}, {"numBOKinds", 4},
                                   {"numBORegions", 4}, {"cacheGen", 4}, {"allocSzB", 8}, {"pervStruct", 8},
                                   {"runTimeCompUnit", 8}});
    fields("externs ", l.externs, {{"numExterns", 4}, {"namesSzB", 4}});
    fields("vproc ", l.vproc, {{"sigHandler", 8}, {"argReg", 8}, {"contReg", 8}, {"closureReg", 8}, {"pc", 8},
                               {"exnPtr", 8}, {"varPtr", 8}, {"calleeSave0", 8}, {"calleeSave1", 8},
                               {"calleeSave2", 8}});
    for (uint32_t r = 0; r < l.numRegions; r++) {
        size_t at = l.regions + r * sizeof(BigObjRegionInfo);
        fields("region " + std::to_string(r) + " ", at, {{"base", 8}, {"sizeB", 8}});
        uint64_t base = Get<uint64_t>(b, at), size = Get<uint64_t>(b, at + 8);
        s.bounds.insert(s.bounds.end(), {base, base + BigObjPageSzB, base + size - BigObjPageSzB, base + size});
    }
    for (uint32_t g = 0; g < l.numGens; g++) {
        for (int k = 0; k < NumArenas; k++) {
            size_t e = l.arenaTable + g * sizeof(GenImageInfo) + size_t(k) * sizeof(ArenaInfo);
            std::string n = "arena " + std::to_string(g + 1) + "," + std::to_string(k) + " ";
            fields(n, e, {{"gen", 4}, {"arena", 4}, {"offset", 8}, {"baseAddr", 8}, {"sizeB", 8}, {"roundedSzB", 8}});
            uint64_t off = Get<uint64_t>(b, e + 8), base = Get<uint64_t>(b, e + 16), words = Get<uint64_t>(b, e + 24) / 8;
            if (words == 0)
                continue;
            Arena a{int(g + 1), k, size_t(off), words, Get<uint64_t>(b, e + 32) / 8, e + 24, {}};
            s.bounds.insert(s.bounds.end(), {base, base + 8 * words});
            for (uint64_t i = 0; i < words;) {
                uint64_t len = k == PairIndex ? 1 : ObjDataWordsIn(k, Get<uint64_t>(b, off + 8 * i));
                a.objects.push_back({size_t(off + 8 * i), k == PairIndex ? 2 : len});
                s.objAddrs.push_back(base + 8 * (k == PairIndex ? i : i + 1));
                i += 1 + len;
            }
            s.arenas.push_back(std::move(a));
        }
        fields("bigobjs " + std::to_string(g + 1) + " ", l.arenaTable + g * sizeof(GenImageInfo) + 160,
               {{"gen", 4}, {"kind", 4}, {"offset", 8}, {"numBigObjs", 4}, {"numBOPages", 4}});
    }
    std::vector<size_t> code = CodeHeaders(b, l);
    for (size_t i = 0; i < code.size(); i++) {
        fields("code " + std::to_string(i) + " ", code[i], {{"gen", 4}, {"objKind", 4}, {"addr", 8}, {"sizeB", 8}});
        uint64_t addr = Get<uint64_t>(b, code[i] + 8), size = Get<uint64_t>(b, code[i] + 16);
        s.codeEnd = code[i] + sizeof(BigObjHeader);
        s.codeCount = l.arenaTable + (Get<uint32_t>(b, code[i]) - 1) * sizeof(GenImageInfo) + 160 + 16;
        s.codeAddrs.insert(s.codeAddrs.end(), {addr, addr + 64, addr + size - 8, addr + RoundUp(size, BigObjPageSzB)});
    }
    return s;
}

// The sample world spread over generations by collections, with a young
// closure over the old one and a young string in an old array.
void BuildAgedWorld(MLState* msp)
{
    BuildSampleWorld(msp);
    for (int i = 0; i < 2; i++)
        InvokeGC(msp, MaxNumGens);
    MLValue arr = PtrOf(msp->calleeSave[0])[0];
    MLValue young = MkString(msp, "young in an old array");
    StoreWithBarrier(msp, PtrOf(SeqData(arr)), young);
    MLValue old = msp->closureReg;
    msp->closureReg = MkTuple(msp, {PtrOf(old)[0], old, MkString(msp, "young"), MkReal(msp, 0.5)});
}

// The samples are written by a child, so that the test process, which
// forks a child for each mutant, never grows a heap: in the sanitizer build
// a fork costs more with every page that the process has touched.
std::vector<Sample> MakeSamples()
{
    const char* names[] = {"heap", "aged heap", "function"};
    std::vector<std::string> paths;
    for (const char* n : names)
        paths.push_back(TempPath(std::string("sample ") + n));
    int status = RunInChild([&paths] {
        EnsureCSymbols();
        int ok = 1;
        for (size_t i = 0; i < paths.size(); i++) {
            TestHeap h;
            if (i == 0)
                BuildSampleWorld(h.msp);
            else
                BuildAgedWorld(h.msp);
            if (i < 2) {
                ok &= ExportToFile(h.msp, paths[i]);
                continue;
            }
            FILE* f = fopen(paths[i].c_str(), "wb");
            ok &= f != nullptr && ExportFnImage(h.msp, h.msp->closureReg, f) == 1 && fclose(f) == 0;
        }
        return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "writing the samples: " << DescribeWaitStatus(status);
    std::vector<Sample> samples;
    for (size_t i = 0; i < paths.size(); i++) {
        samples.push_back(Analyse(names[i], ReadFile(paths[i])));
        std::remove(paths[i].c_str());
    }
    return samples;
}

// ---- mutations ----

// Applies one to three mutations to a copy of a sample and notes each.
struct Mutator {
    std::mt19937_64& rng;
    const Sample& s;
    Bytes& b;
    std::string log;

    uint64_t Pick(uint64_t n) { return n == 0 ? 0 : rng() % n; }
    template <typename T>
    const T& Of(const std::vector<T>& v) { return v[Pick(v.size())]; }

    void Note(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[160];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        log += log.empty() ? "" : "; ";
        log += buf;
    }

    Word Desc()
    {
        static const uint32_t tags[] = {TagRecord, TagVectorHeader, TagArrayHeader, TagArrayData, TagRaw,
                                        TagRaw64, TagSpecial, TagExternal, TagForward};
        uint32_t tag = Pick(4) == 0 ? uint32_t(Pick(32)) : tags[Pick(std::size(tags))];
        switch (Pick(4)) {
        case 0: return MakeDesc(Pick(4), tag);
        case 1: return MakeDesc(Pick(600), tag);
        case 2: return MakeDesc(uint64_t(1) << Pick(57), tag);
        default: return MakeDesc(rng() >> 7, tag);
        }
    }

    // A word for the data or a pointer-holding field.
    Word Value()
    {
        switch (Pick(13)) {
        case 0: return Pick(2) == 0 ? 0 : MLUnit;
        case 1: return INT_CtoML(int64_t(Pick(80)) - 8);
        case 2: case 3: return Of(s.objAddrs);
        case 4: return Of(s.objAddrs) + 8 * (Pick(9) - 4);
        case 5: case 6: return Of(s.codeAddrs) + 8 * (Pick(3) == 0 ? Pick(9) - 4 : 0);
        case 7: return Of(s.bounds);
        case 8: case 9: return Desc();
        case 10: return MakeExternal(Pick(s.numExterns + 2));
        case 11: return Pick(2) == 0 ? ~uint64_t(0) : uint64_t(1) << (40 + Pick(24));
        default: return rng();
        }
    }

    // A value for a size, count, offset or address field that held old.
    uint64_t Size(uint64_t old)
    {
        switch (Pick(10)) {
        case 0: return old + 8 * (Pick(9) - 4);
        case 1: return old + BigObjPageSzB * (Pick(5) - 2);
        case 2: return RoundUp(old + 1, 512);  // the next multiple of 64 words
        case 3: return old & ~uint64_t(511);
        case 4: return uint64_t(0) - 1 - Pick(1024);
        case 5: return uint64_t(1) << Pick(64);
        case 6: return Pick(3) * 1024 * (128 + Pick(384));
        case 7: return Pick(3);
        default: return Value();
        }
    }

    void SetWord(size_t at, Word w)
    {
        if (at + 8 <= b.size())
            Set<uint64_t>(b, at, w);
    }

    void MutateField()
    {
        const Field& f = Of(s.fields);
        if (f.at + size_t(f.width) > b.size())
            return;
        uint64_t old = f.width == 4 ? Get<uint32_t>(b, f.at) : Get<uint64_t>(b, f.at);
        uint64_t v = Size(old);
        if (Pick(5) == 0) {  // another field's value: aliases and overlaps
            const Field& o = Of(s.fields);
            if (o.at + size_t(o.width) <= b.size())
                v = o.width == 4 ? Get<uint32_t>(b, o.at) : Get<uint64_t>(b, o.at);
        }
        if (f.width == 4)
            Set<uint32_t>(b, f.at, uint32_t(v));
        else
            Set<uint64_t>(b, f.at, v);
        Note("%s %#lx := %#lx", f.name.c_str(), old, f.width == 4 ? uint64_t(uint32_t(v)) : v);
    }

    void MutateData()
    {
        const Arena& d = Of(s.arenas);
        uint64_t i = Pick(4) == 0 ? (Pick(2) == 0 ? 0 : d.words - 1) : Pick(d.words);
        Word w = Value();
        SetWord(d.at + 8 * i, w);
        Note("data word @ %#zx := %#lx", d.at + 8 * i, w);
    }

    void MutateObject()
    {
        const Arena& a = Of(s.arenas);
        const Object& o = Of(a.objects);
        uint64_t i = Pick(std::min<uint64_t>(o.words, 3) + 1);
        Word w = i == 0 && a.k != PairIndex ? Desc() : Value();
        SetWord(o.at + 8 * i, w);
        Note("object @ %#zx of arena %d,%d word %lu := %#lx", o.at, a.gen, a.k, i, w);
    }

    // An object made at an arena's end, in the room up to its rounded size
    // or over what follows it, then up to two words; the arena may end at a
    // word of its map of object starts (64 words) or one word past it.
    void GrowArena()
    {
        static const uint32_t fits[] = {TagRecord, TagRecord, TagRaw, TagArrayData};
        const Arena& d = Of(s.arenas);
        uint64_t n = Pick(3) == 0 ? RoundUp(d.words + 2, 64) - d.words + Pick(2) : 2 * (1 + Pick(3));
        uint64_t len = n - 1 - std::min<uint64_t>(Pick(3), n - 2);
        uint32_t tag = Pick(4) == 0 ? uint32_t(Pick(7)) : fits[d.k];
        SetWord(d.at + 8 * d.words, d.k == PairIndex ? Value() : MakeDesc(len, tag));
        // Mostly integers in the object, so that its words pass.
        for (uint64_t i = 1; i < n; i++)
            SetWord(d.at + 8 * (d.words + i), i > len ? (Pick(2) == 0 ? Desc() : Value())
                                                      : Pick(8) == 0 ? Value() : INT_CtoML(int64_t(i)));
        if (d.sizeField + 8 <= b.size())
            Set<uint64_t>(b, d.sizeField, 8 * (d.words + n));
        Note("arena %d,%d grown by %lu words (room %lu), an object of %lu", d.gen, d.k, n, d.roomWords - d.words, len);
    }

    // One more code-object header after the last, over the generation's
    // pages, in the place of or after an object of the image.
    void AddCodeHeader()
    {
        if (s.codeEnd == 0 || s.codeEnd > b.size())
            return;
        Bytes h(b.begin() + long(s.codeEnd - sizeof(BigObjHeader)), b.begin() + long(s.codeEnd));
        uint64_t addr = Get<uint64_t>(h, 8) + (Pick(2) == 0 ? 0 : RoundUp(Get<uint64_t>(h, 16), BigObjPageSzB));
        Set<uint64_t>(h, 8, Pick(3) == 0 ? Of(s.codeAddrs) : addr);
        Set<uint64_t>(h, 16, Size(Get<uint64_t>(h, 16)));
        b.insert(b.begin() + long(s.codeEnd), h.begin(), h.end());
        Set<uint32_t>(b, s.codeCount, Get<uint32_t>(b, s.codeCount) + 1);
        Note("code header @ %#zx added (addr %#lx, %#lx bytes)", s.codeEnd, Get<uint64_t>(h, 8), Get<uint64_t>(h, 16));
    }

    void Mutate()
    {
        b = s.bytes;
        for (int n = 1 + int(Pick(3)); n > 0 && !b.empty(); n--) {
            size_t at = Pick(b.size());
            switch (Pick(16)) {
            case 0: {
                int bit = int(Pick(8));
                b[at] ^= uint8_t(1u << bit);
                Note("bit %d of byte %#zx flipped", bit, at);
                break;
            }
            case 1:
                b[at] = uint8_t(rng());
                Note("byte %#zx := %#x", at, b[at]);
                break;
            case 2: {
                Word w = Value();
                SetWord(at & ~size_t(7), w);
                Note("word @ %#zx := %#lx", at & ~size_t(7), w);
                break;
            }
            case 3: case 4: case 5: case 6: MutateField(); break;
            case 7: AddCodeHeader(); break;
            case 8: case 9: case 10: MutateData(); break;
            case 11: case 12: MutateObject(); break;
            case 13: case 14: GrowArena(); break;
            default:
                b.resize(at);
                Note("cut at %#zx", at);
                break;
            }
        }
    }
};

// ---- reading a mutant ----

std::string ReadAll(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, buf, sizeof buf, at)) > 0; at += n)
        s.append(buf, size_t(n));
    return s;
}

// A loaded image's code objects take no more pages than it holds for them.
std::string CheckCodePages(MLState* msp, const Bytes& img)
{
    ImageLayout l = ParseLayout(img);
    std::string problems;
    for (int g = 1; g <= int(l.numGens); g++) {
        uint32_t held = Get<uint32_t>(img, l.arenaTable + size_t(g - 1) * sizeof(GenImageInfo) + 160 + 20);
        uint64_t pages = 0;
        for (BigObjDesc* d = GenOf(msp->heap, g)->bigObjs; d != nullptr; d = d->next)
            pages += d->sizeB / BigObjPageSzB + (d->sizeB % BigObjPageSzB != 0);
        if (pages > held)
            problems += "the code objects of generation " + std::to_string(g) + " take " + std::to_string(pages) +
                        " pages, the image holds " + std::to_string(held) + "\n";
    }
    return problems;
}

// In the child: reads the image and checks the heap that it made.
int LoadAndCollect(const std::string& path, int errFd)
{
    // A refused mutant ends the child through exit; its handlers, which in
    // the sanitizer build scan all that the dying reader holds for leaks,
    // cost more than the rest of the mutant, for nothing.
    on_exit([](int status, void*) { _exit(status); }, nullptr);
    int fd = open(path.c_str(), O_RDONLY);
    std::string file = ReadAll(fd);
    close(fd);
    Bytes img(file.begin(), file.end());
    dup2(errFd, STDERR_FILENO);
    alarm(ChildSecs);
    LimitAddressSpace(ReaderRoomB);
    HeapParams params = {0, -1, -1};
    MLState* msp = ImportHeapImage(path.c_str(), &params);
    fputs(LoadedMark, stderr);
    // The collections of an image that asks for a large allocation space
    // need room of their own.
    LiftAddressSpaceLimit();
    std::string problems = CheckHeap(msp) + CheckCodePages(msp, img);
    if (!problems.empty())
        problems = "after the import:\n" + problems;
    else
        problems = CollectAfterALoad(msp, 2, [msp] { return CheckHeap(msp); });
    fputs(problems.c_str(), stderr);
    return problems.empty() ? LoadedSound : LoadedUnsound;
}

// Forks the children that read the mutants, one for each request on a pipe,
// and answers with its wait status.  It is forked before the test allocates
// anything: in the sanitizer build a fork costs for every page that the
// forking process has touched, and the memory that the test frees stays
// touched in the sanitizer's quarantine.
struct Forker {
    pid_t pid = -1;
    int requests = -1, statuses = -1;

    Forker(const std::string& path, int errFd)
    {
        int req[2], st[2];
        if (pipe(req) != 0 || pipe(st) != 0)
            return;
        fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(req[1]);
            close(st[0]);
            char c;
            while (read(req[0], &c, 1) == 1) {
                int status = RunInChild([&] { return LoadAndCollect(path, errFd); });
                if (write(st[1], &status, sizeof status) != sizeof status)
                    break;
            }
            _exit(0);
        }
        close(req[0]);
        close(st[1]);
        requests = req[1];
        statuses = st[0];
    }
    ~Forker()
    {
        close(requests);
        close(statuses);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
    // The wait status of the child that read the mutant, or -1 when the
    // forker did not answer.
    int Read()
    {
        int status = -1;
        char c = 0;
        if (write(requests, &c, 1) != 1 || read(statuses, &status, sizeof status) != sizeof status)
            return -1;
        return status;
    }
};

enum class Verdict { Loaded, Refused, Failed };

// Judges what the child did; why it failed in *why.
Verdict Judge(int status, const std::string& err, const std::string& path, std::string* why)
{
    bool loaded = err.find(LoadedMark) != std::string::npos;
    std::string fatal = std::string(MLCmdName) + ": Fatal error -- ";
    size_t at = err.rfind(fatal);
    bool lineStart = at != std::string::npos && (at == 0 || err[at - 1] == '\n');
    if (err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos)
        *why = "sanitizer report";
    else if (loaded && ChildExitCode(status) == LoadedSound)
        return Verdict::Loaded;
    else if (loaded)
        *why = "loaded, then " + DescribeWaitStatus(status);
    else if (ChildExitCode(status) != 1 || at == std::string::npos)
        *why = "not refused by a fatal error: " + DescribeWaitStatus(status);
    else if (!lineStart)
        *why = "a fatal error not at the start of a line";
    else {
        // The fatal message is the last output: one line, whatever bytes
        // of the image it shows.
        std::string line = err.substr(at + fatal.size());
        line.erase(line.find_last_not_of('\n') + 1);
        // A refusal names the image it refuses, but for the memory that a
        // sound image may ask for too and the machine cannot give.
        if (line.find('\n') != std::string::npos)
            *why = "a fatal message of more than one line";
        else if (line.find(path) != std::string::npos || line.rfind("unable to allocate", 0) == 0)
            return Verdict::Refused;
        else
            *why = "a refusal that does not name the image";
    }
    *why += ":\n" + err;
    return Verdict::Failed;
}

TEST(ImageFuzz, MutantsAreRefusedOrLoadSound)
{
    EnsureCSymbols();
    // A function image is applied to the command line.
    static char* noArgs[] = {nullptr};
    CmdLineArgs = noArgs;
    std::string path = TempPath("mutant");
    int errFd = memfd_create("mutant-stderr", 0);
    ASSERT_GE(errFd, 0);
    Forker forker(path, errFd);
    ASSERT_GT(forker.pid, 0);
    std::vector<Sample> samples = MakeSamples();
    ASSERT_FALSE(HasFailure());
    uint64_t seed = FuzzSeed(Seed);
    std::mt19937_64 rng(seed);
    int loaded = 0, refused = 0, failures = 0;
    Bytes bytes;
    for (int i = 0; i < Iterations && failures < MaxFailures; i++) {
        const Sample& s = samples[size_t(i) % samples.size()];
        Mutator m{rng, s, bytes, ""};
        m.Mutate();
        WriteFile(path, bytes);
        ASSERT_EQ(ftruncate(errFd, 0), 0);
        ASSERT_EQ(lseek(errFd, 0, SEEK_SET), 0);
        int status = forker.Read();
        ASSERT_NE(status, -1) << "the forker of the mutants' children is gone";
        std::string why;
        switch (Judge(status, ReadAll(errFd), path, &why)) {
        case Verdict::Loaded: loaded++; break;
        case Verdict::Refused: refused++; break;
        case Verdict::Failed:
            failures++;
            ADD_FAILURE() << "seed " << seed << ", mutant " << i << " of the " << s.name << " image (" << m.log
                          << "): " << why;
        }
    }
    close(errFd);
    std::remove(path.c_str());
    // Both outcomes occur, so the run tests both paths.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
