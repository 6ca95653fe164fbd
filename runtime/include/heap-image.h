// Heap images: the whole ML world written as a byte stream (exporting), and
// rebuilt from one at start-up (importing).  The format is image-format.h.
//
// runtime/image holds the image writer and reader, and what blasts use of
// them too: the writers (writer.h), the byte sources and the shared
// sections (heap-io.h), the export table of C addresses, the C-symbol
// table (c-globals.h), the address table (addr-tbl.h), and the weak
// definition of the image that a program links in.  runtime/blast depends
// on it, never the other way.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ml-base.h"

struct MLState;
struct HeapParams;

// Reads the image in the file path (retrying with the image suffix), or
// for a null path the image linked into the program as talvo_heap_image;
// returns the ML state ready to run.  Every failure ends the process.
MLState* ImportHeapImage(const char* path, HeapParams* params);

// 1 on success, 0 on failure.  The caller opens and closes the file and sets
// argReg to true first.  C addresses in the heap are back in place after it.
int ExportHeapImage(MLState* msp, FILE* file);
// Saves the closure f, run on the command line of the process that loads
// the image.  The heap is left unusable: the caller ends the process next.
int ExportFnImage(MLState* msp, MLValue f, FILE* file);
// The writer of both kinds (KindHeapImage, KindFnImage): two collections,
// then HeapIO_WriteImage.
int ExportImage(MLState* msp, uint32_t kind, FILE* file);
// The writing proper, of the heap as it stands, through a writer over
// file: 1 when every byte reached the file.
struct Writer;
int HeapIO_WriteImage(MLState* msp, uint32_t kind, Writer* wr, FILE* file);

// The image linked into the program: a word w, then w >> 1 image bytes; w = 0
// when none was linked in.
extern "C" const uint64_t talvo_heap_image[];
