// Helpers of the heap-image tests: a sample ML world with every kind of
// object and C reference, files of bytes, and the section offsets of an
// image file, so that tests can corrupt one field at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "byte-fields.h"
#include "ml-base.h"

struct MLState;

// Registers the runtime's C symbols and its C functions' once per process.
void EnsureCSymbols();

// A code object of size bytes of fill, ending in a tag that names it.
MLValue MkCode(MLState* msp, size_t size, const char* name, uint8_t fill);

// Fills the registers and the C-held roots of msp with a graph of records,
// pairs, strings, reals, arrays, refs, a weak pointer, two code objects (one
// referenced in its middle) and references to static C objects: static
// closures, string0, a C function's row, "nullptr" and the glue entries
// return, sigh_return and sigh_resume.  The saved pc lies in a code object.
void BuildSampleWorld(MLState* msp);

// Gives a world that has not run ML code a saved pc to resume at: return,
// which ends the run at once.  The reader refuses the unit pc that such a
// state has, as it has nothing to resume.
void ResumeByReturning(MLState* msp);

// Address-independent fingerprints of every root the image carries.
std::vector<uint64_t> RootFingerprints(MLState* msp);

// Exports msp as a heap image to path; the result of ExportHeapImage.  The
// three throw, ending the test with the reason, when the file cannot be
// opened (or written).
int ExportToFile(MLState* msp, const std::string& path);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// name in the test's temporary directory, which is the test's own
// (test-scratch.h).
std::string TempPath(const std::string& name);

// Bounds the address space of the calling process to what it has mapped
// now plus extraB, so that a mapping or allocation sized from a bad image
// fails instead of being made.  Under AddressSanitizer, which reserves far
// more address space than it maps, the bound is not set.  The bound is the
// soft limit, which LiftAddressSpaceLimit lifts again.
void LimitAddressSpace(uint64_t extraB);
void LiftAddressSpaceLimit();
// Room for the reader's own mappings of the tests' images, far below the
// sizes that their corruptions claim.
constexpr uint64_t ReaderRoomB = uint64_t(256) << 20;

struct ImageLayout;
using ImageEdit = std::function<void(std::vector<uint8_t>&, const ImageLayout&)>;

// The heap image of the world that build makes, exported from a fresh heap
// and edited, written to a fresh path, which it returns; *roots, when
// given, receives the world's RootFingerprints.  Throws when the image
// cannot be made.
std::string EditedImage(void (*build)(MLState*), const ImageEdit& edit, std::vector<uint64_t>* roots = nullptr);
// Runs the collections that a loaded heap meets, the younger generations
// alone first: a minor collection, then generations 1 .. g for each g below
// the oldest (these read the cards that the reader lowered in the older
// generations), then `majors` collections of every generation.  After each,
// check() gives the problems it finds; the first of them end the run and
// are returned, after the collection's name.  Empty when none are found.
std::string CollectAfterALoad(MLState* msp, int majors, const std::function<std::string()>& check);
// Reads the image at path in a child, its address space bounded: with a
// message (a regular expression), the image must be refused with it; with
// none, it must load into a heap that CheckHeap finds sound after the
// import and after each collection of CollectAfterALoad (one major), with
// keeps(msp) true after each.
void ExpectReadAs(const std::string& path, const std::string& message,
                  const std::function<bool(MLState*)>& keeps = [](MLState*) { return true; });

// Offsets of the sections of an image file.
struct ImageLayout {
    size_t heapHeader = 36;
    size_t externs = 84;
    size_t vproc;
    size_t regions;
    size_t arenaTable;
    uint32_t numGens;
    uint32_t numRegions;
};
ImageLayout ParseLayout(const std::vector<uint8_t>& img);
// The index of name in the image's externs table.
uint64_t ExternIndexOf(const std::vector<uint8_t>& img, const ImageLayout& l, const std::string& name);
// Offsets of the BigObjHeader records of every generation, in stream order.
std::vector<size_t> CodeHeaders(const std::vector<uint8_t>& img, const ImageLayout& l);

// Offsets of the arena-table entries of generation g (from 0): arena k's
// ArenaInfo, and the BigObjArenaInfo.
inline size_t ArenaEntry(const ImageLayout& l, uint32_t g, int k) { return l.arenaTable + g * 200 + size_t(k) * 40; }
inline size_t BigObjEntry(const ImageLayout& l, uint32_t g) { return l.arenaTable + g * 200 + 160; }

// An object of the image: where its first data word lies in the file, and
// the address that the writer gave that word.
struct ImageObject {
    size_t at;
    uint64_t addr;
};

// Every generation of an image, for FindObject.
constexpr uint32_t AnyGen = ~uint32_t(0);

// The first object of arena k (not the pair arena), in generation order,
// of generation g (from 0) or of any, whose descriptor pred accepts.
ImageObject FindObject(const std::vector<uint8_t>& b, const ImageLayout& l, int k,
                       const std::function<bool(uint64_t)>& pred, uint32_t g = AnyGen);
// Where the word at the writer's address addr lies in the file.
size_t AtAddr(const std::vector<uint8_t>& b, const ImageLayout& l, uint64_t addr);
