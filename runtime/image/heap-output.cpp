// The sections that heap images and blasts both begin with.
#include <cstdlib>
#include <cstring>

#include "c-globals.h"
#include "heap-io.h"
#include "image-format.h"
#include "writer.h"

// Both functions send a fixed header through the writer, the externs' NUL-terminated names
// following theirs, and ask WR_Error once, after the last write.
int HeapIO_WriteImageHeader(Writer* wr, uint32_t kind)
{
    ImageHeader hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.byteOrder = ImageByteOrder;
    hdr.magic = (kind == KindBlastBoxed || kind == KindBlastUnboxed) ? BlastMagic : ImageMagic;
    hdr.kind = kind;
    strncpy(hdr.arch, ImageArch, ImageNameSzB);
    strncpy(hdr.opsys, ImageOpSys, ImageNameSzB);
    WR_Write(wr, &hdr, sizeof hdr);
    return WR_Error(wr) ? 0 : 1;
}

// Returns the section's size in bytes, padding included, or -1 on a writer error.
long HeapIO_WriteExterns(Writer* wr, ExportTable* tbl)
{
    int count;
    const char** names;
    ExportedSymbols(tbl, &count, &names);
    ExternsHeader hdr = {uint32_t(count), uint32_t(ExportTableSz(tbl))};
    WR_Write(wr, &hdr, sizeof hdr);
    size_t written = 0;
    for (int i = 0; i < count; i++) {
        size_t n = strlen(names[i]) + 1;
        WR_Write(wr, names[i], n);
        written += n;
    }
    static const char zeros[8] = {};
    // Fills the names up to the namesSzB already written in the header; the gap must fit in zeros.
    // Names of 5 bytes under a namesSzB of 8 take 3.
    WR_Write(wr, zeros, hdr.namesSzB - written);
    free(names);
    return WR_Error(wr) ? -1 : long(sizeof hdr + hdr.namesSzB);
}
