// Reading a bin file: its byte source and its header, in either form.
// Every field is an unsigned 32-bit big-endian number.
#include <cstring>

#include "boot-internal.h"
#include "messages.h"
#include "options.h"

void ReadBinBytes(BinFile* bf, void* buf, size_t n)
{
    // A request for zero bytes succeeds without touching the file; otherwise a short read ends the
    // process, so callers never see a partly filled buffer.
    if (n > 0 && fread(buf, 1, n, bf->file) != n)
        Die("cannot read file \"%s\"", bf->path.c_str());
}

uint32_t ReadBinWord32(BinFile* bf)
{
    uint32_t w;
    ReadBinBytes(bf, &w, sizeof w);
    // The file bytes 00 00 00 44 load as 0x44000000 on the little-endian host and swap to 0x44,
    // which is 68.
    return SwapBytes32(w);
}

void CheckBinRoom(BinFile* bf, uint64_t n)
{
    // Without a known size nothing can be checked ahead; ReadBinBytes still dies if the bytes run
    // out.
    if (bf->sizeB < 0)
        return;
    long pos = ftell(bf->file);
    // Testing pos first keeps the subtraction from wrapping, and comparing n with the remainder
    // avoids an overflow in pos + n. With sizeB 100 and pos 68, n may be at most 32.
    if (pos < 0 || uint64_t(pos) > uint64_t(bf->sizeB) || n > uint64_t(bf->sizeB) - uint64_t(pos))
        Die("cannot read file \"%s\"", bf->path.c_str());
}

namespace {

constexpr char BinFileMagic[8] = {'B', 'i', 'n', 'F', 'i', 'l', 'e', ' '};

uint32_t Field(const uint8_t* hdr, size_t offset)
{
    uint32_t w;
    memcpy(&w, hdr + offset, sizeof w);
    return SwapBytes32(w);
}

// The offsets of the fields after the magic, in each form.
struct HeaderLayout {
    uint32_t sizeB;
    size_t importCount, exportCount, importBytes, skip1, skip2, skip3, codeBytes, trailing;
};
constexpr HeaderLayout NewLayout = {NewHeaderSzB, 36, 40, 44, 48, 52, 56, 60, 64};
// Not the new layout shifted by a constant: the word at offset 32, between skip1 and skip2, is
// passed over.
constexpr HeaderLayout OldLayout = {OldHeaderSzB, 16, 20, 24, 28, 36, 40, 44, 48};

}  // namespace

BinFileHeader ReadBinFileHeader(BinFile* bf)
{
    uint8_t hdr[NewHeaderSzB];
    ReadBinBytes(bf, hdr, sizeof BinFileMagic);
    bool isNew = memcmp(hdr, BinFileMagic, sizeof BinFileMagic) == 0;
    const HeaderLayout& l = isNew ? NewLayout : OldLayout;
    // The first 8 bytes stay in hdr even when they are no magic, since the old form's offsets also
    // count from the header's start. This reads the other 60 or 44 bytes.
    ReadBinBytes(bf, hdr + sizeof BinFileMagic, l.sizeB - sizeof BinFileMagic);
    BinFileHeader h;
    h.version = isNew ? Field(hdr, 8) : 0;
    if (isNew && h.version != BinFileVersion)
        Die("invalid binfile version %0x for \"%s\"", h.version, bf->path.c_str());
    h.importCount = Field(hdr, l.importCount);
    h.exportCount = Field(hdr, l.exportCount);
    h.importBytes = Field(hdr, l.importBytes);
    h.skipBytes1 = Field(hdr, l.skip1);
    h.skipBytes2 = Field(hdr, l.skip2);
    h.skipBytes3 = Field(hdr, l.skip3);
    h.codeBytes = Field(hdr, l.codeBytes);
    h.trailingWord = Field(hdr, l.trailing);
    h.hdrSize = l.sizeB;
    return h;
}
