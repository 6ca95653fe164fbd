// The pieces of booting, shared by the files of the boot loader.
//
// Who holds ML values: BinFileList (the entries not processed yet) is a
// root of every collection that booting starts, and is parked with
// SaveCState while ML code runs; the PidTable lives in _PervStruct, which
// is in CRoots.  Any other ML value that a function here keeps in a
// variable across a call that may collect is passed to that collection as
// an extra root.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ml-base.h"

struct MLState;

constexpr size_t PidSzB = 16;

// ---- the boot list ----

// The entries of the boot list, in file order; false when the file cannot
// be opened.  Dies on a malformed limits line, an empty file and too many
// entries.
bool ReadBootList(const char* path, std::vector<std::string>* entries);

// The ML list of the entries not processed yet, as ML strings.
extern MLValue BinFileList;

// ---- one bin file ----

// A bin-file entry of the list: a path, path@offset or path@offset:name.
struct BinEntry {
    std::string path;
    uint64_t offset;        // where the unit starts in the file
    std::string display;    // the name in the loading message
};
BinEntry ParseBinEntry(const std::string& entry);

// An open bin file; path names it in every message.
struct BinFile {
    FILE* file;
    std::string path;
    int64_t sizeB;          // the file's size; -1 when it is no regular file
};

struct BinFileHeader {
    uint32_t version;       // new form only
    uint32_t importCount;   // leaves of the import trees
    uint32_t exportCount;   // 0 or 1
    uint32_t importBytes;
    uint32_t skipBytes1, skipBytes2, skipBytes3;
    uint32_t codeBytes;
    uint32_t trailingWord;
    uint32_t hdrSize;       // bytes of the header form read
};

constexpr uint32_t BinFileVersion = 0x20211123;
constexpr uint32_t NewHeaderSzB = 68;
constexpr uint32_t OldHeaderSzB = 52;

// Reads n bytes; dies with "cannot read file" when fewer come.
void ReadBinBytes(BinFile* bf, void* buf, size_t n);
// A big-endian 32-bit field.
uint32_t ReadBinWord32(BinFile* bf);
// Dies with "cannot read file" unless n more bytes lie in the file, so that
// a size read from the file never sizes a buffer for bytes that are not
// there.
void CheckBinRoom(BinFile* bf, uint64_t n);
// Either form; dies on a bad version.
BinFileHeader ReadBinFileHeader(BinFile* bf);

void LoadBinFile(MLState* msp, const BinEntry& entry);

// ---- imports ----

// Builds the import record at the allocation pointer: importCount fields
// selected through the import trees, then unit.  The result is its address.
MLValue ReadImports(MLState* msp, BinFile* bf, uint32_t importCount);

// ---- the PidTable ----

// The value published under pid, newest first; false when there is none.
bool PidTableLookup(const uint8_t pid[PidSzB], MLValue* value);
// Publishes value under pid; may collect.
void PidTablePush(MLState* msp, const uint8_t pid[PidSzB], MLValue value);
// "[" and the 32 lowercase hexadecimal digits of pid and "]".
std::string PidText(const uint8_t pid[PidSzB]);
