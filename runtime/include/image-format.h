// The records of heap images and blasts as they lie in the stream: every
// integer in the byte order of the writing machine, sizes in bytes.
//
// A heap image is, in order: ImageHeader, HeapHeader, the externs table,
// VProcHeader, one BigObjRegionInfo per big-object region of the writer,
// one GenImageInfo per generation, then the data.  The first six sections
// follow each other with no gap; the record arena of generation 1 starts at
// the next page boundary after the arena table, and each arena at the
// offset that its ArenaInfo gives.  A generation's BigObjHeader records and
// code-object pages follow its last bytes written, with no seek.
//
// The layouts below are the byte layouts: every field is naturally aligned,
// so the compiler inserts no padding, which the static_asserts check.
#pragma once

#include <cstdint>

constexpr uint32_t ImageByteOrder = 0x00112233;
constexpr uint32_t ImageMagic = 0x02102025;   // heap and function images
constexpr uint32_t BlastMagic = 0x00070995;   // blasts

enum ImageKind : uint32_t {
    KindHeapImage = 1,
    KindFnImage = 2,
    KindBlastBoxed = 3,
    KindBlastUnboxed = 4,
};

constexpr int ImageNameSzB = 12;
inline constexpr const char* ImageArch = "amd64";
inline constexpr const char* ImageOpSys = "darwin";

struct ImageHeader {
    uint32_t byteOrder;
    uint32_t magic;
    uint32_t kind;
    char arch[ImageNameSzB];    // zero-padded
    char opsys[ImageNameSzB];
};

struct HeapHeader {
    uint32_t numVProcs;     // 1
    uint32_t numGens;
    uint32_t numArenas;     // 4
    uint32_t numBOKinds;    // 1
    uint32_t numBORegions;
    uint32_t cacheGen;
    uint64_t allocSzB;
    uint64_t pervStruct;        // contents of _PervStruct, exported
    uint64_t runTimeCompUnit;   // exported
};

// Followed by numExterns NUL-terminated names and zero bytes up to namesSzB,
// a multiple of 8.
struct ExternsHeader {
    uint32_t numExterns;
    uint32_t namesSzB;
};

// Every word exported.  linkReg is not saved.
struct VProcHeader {
    uint64_t sigHandler;    // contents of _MLSignalHandler
    uint64_t argReg;
    uint64_t contReg;
    uint64_t closureReg;
    uint64_t pc;
    uint64_t exnPtr;
    uint64_t varPtr;
    uint64_t calleeSave[3];
};

// The whole memory object of one big-object region of the writer.
struct BigObjRegionInfo {
    uint64_t base;
    uint64_t sizeB;
};

struct ArenaInfo {
    uint32_t gen;           // from 0 in heap images
    uint32_t arena;         // 0 record, 1 pair, 2 string, 3 array
    uint64_t offset;        // stream offset of the arena's bytes
    uint64_t baseAddr;      // the writer's tospBase
    uint64_t sizeB;         // nextw - tospBase
    uint64_t roundedSzB;    // sizeB rounded up to the page size
};

struct BigObjArenaInfo {
    uint32_t gen;
    uint32_t kind;          // 0
    uint64_t offset;        // where the writer placed the code objects at most
    uint32_t numBigObjs;
    uint32_t numBOPages;    // sum of the objects' 1 KiB pages
    uint8_t reserved[16];   // zero
};

// The arena table's entry for one generation.
struct GenImageInfo {
    ArenaInfo arena[4];
    BigObjArenaInfo bigObjs;
};

struct BigObjHeader {
    uint32_t gen;       // from 1
    uint32_t objKind;   // 0
    uint64_t addr;      // the writer's address of the object
    uint64_t sizeB;     // exact size
};

static_assert(sizeof(ImageHeader) == 36);
static_assert(sizeof(HeapHeader) == 48);
static_assert(sizeof(ExternsHeader) == 8);
static_assert(sizeof(VProcHeader) == 80);
static_assert(sizeof(BigObjRegionInfo) == 16);
static_assert(sizeof(ArenaInfo) == 40);
static_assert(sizeof(BigObjArenaInfo) == 40);
static_assert(sizeof(GenImageInfo) == 200);
static_assert(sizeof(BigObjHeader) == 24);
