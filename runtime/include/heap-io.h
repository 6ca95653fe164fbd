// Reading images and blasts from a file or from a block of memory, and the
// sections that the image writer and the blaster share.
//
// A HeapInput reads first from its in-memory bytes [pos, pos + remaining),
// then, when it has a file, from the file.  A file input never has memory
// bytes; a memory input never reads past base + the size it was given.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ml-base.h"

struct Writer;
struct ExportTable;

struct HeapInput {
    int needsSwap;          // the stream is in the other byte order
    FILE* file;             // null when reading from memory
    uint8_t* base;          // start of the in-memory image
    uint8_t* pos;           // next unread byte in memory
    uint64_t remaining;     // unread in-memory bytes
    const char* name;       // names the input in fatal messages
};

HeapInput HeapIO_FileInput(FILE* f, const char* name);
HeapInput HeapIO_MemInput(uint8_t* bytes, uint64_t n, const char* name);

// 1 when n bytes were read into buf; 0, after an Error, otherwise.
int HeapIO_ReadBlock(HeapInput* in, void* buf, uint64_t n);
// 1 when the input now reads at offset from the start of the image, else 0.
int HeapIO_Seek(HeapInput* in, uint64_t offset);
// The offset from the start of the image of the next byte to be read.
uint64_t HeapIO_Tell(const HeapInput* in);
// The bytes that the image can hold, from its start: the block's size, the
// file's, or where a device that can seek ends; UINT64_MAX for a file that
// cannot seek (a pipe), which its reads alone bound.
uint64_t HeapIO_Length(const HeapInput* in);
// What the image can hold after the next byte to be read, 0 when the reads
// have passed its length (a device that reads past its end).
uint64_t HeapIO_BytesLeft(const HeapInput* in);
// The C addresses of the externs table's names, index for index, in a new
// array that the caller frees; *numExterns receives their count.  A short
// or malformed table and a name that is not registered are fatal.
Word* HeapIO_ReadExterns(HeapInput* in, uint32_t* numExterns);

// 1 when the writer has seen no error.
int HeapIO_WriteImageHeader(Writer* wr, uint32_t kind);
// Bytes written (8 + namesSzB), or -1 when the writer has seen an error.
long HeapIO_WriteExterns(Writer* wr, ExportTable* tbl);
