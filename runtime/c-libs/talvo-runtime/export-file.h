// The file that exportHeap and exportFn write an image into.  The image
// goes to a temporary file next to the target and replaces the target only
// once every byte was written and the file closed, so a failed export
// never leaves a half-written image in place of a good one.
#pragma once

#include <cstddef>
#include <cstdio>

#include "ml-base.h"

// Size of the image-name buffer, suffix and terminating zero included.
inline constexpr size_t ExportNameBufSize = 1024;

struct ExportFile {
    FILE* file;
    char path[ExportNameBufSize];         // the name with the image suffix
    char tmpPath[ExportNameBufSize + 8];  // path + ".XXXXXX"
};

// Opens a temporary file for the image named by the ML string name, which
// receives the image suffix unless it has it.  False when the name with
// its suffix does not fit the buffer or the file cannot be created.
bool OpenExportFile(MLValue name, ExportFile* out);

// Flushes and closes the file; when written is true and that succeeded,
// the file takes the image's name.  Otherwise the temporary file is
// removed.  True when the image is in place.
bool CloseExportFile(ExportFile* f, bool written);
