// Byte sources of the image reader and the blast reader.  Every size and
// count that sizes a buffer here comes from the stream, so it is checked
// against what the stream can hold before the buffer is made.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "c-globals.h"
#include "heap-io.h"
#include "image-format.h"
#include "messages.h"

HeapInput HeapIO_FileInput(FILE* f, const char* name)
{
    return HeapInput{0, f, nullptr, nullptr, 0, name};
}

HeapInput HeapIO_MemInput(uint8_t* bytes, uint64_t n, const char* name)
{
    return HeapInput{0, nullptr, bytes, bytes, n, name};
}

static int ReadFromFile(HeapInput* in, uint8_t* buf, uint64_t n)
{
    while (n > 0) {
        size_t got = fread(buf, 1, n, in->file);
        buf += got;
        n -= got;
        if (n == 0)
            break;
        if (ferror(in->file)) {
            int e = errno;
            Error("unable to read %d bytes from image [%s (%d)]\n", int(n), strerror(e), e);
            return 0;
        }
        if (feof(in->file)) {
            Error("unexpected eof when attempting to read %d bytes from image\n", int(n));
            return 0;
        }
    }
    return 1;
}

int HeapIO_ReadBlock(HeapInput* in, void* buf, uint64_t n)
{
    uint8_t* dst = static_cast<uint8_t*>(buf);
    if (n == 0)
        return 1;
    if (in->remaining >= n) {
        memcpy(dst, in->pos, n);
        in->pos += n;
        in->remaining -= n;
    } else if (in->file == nullptr) {
        Error("missing data in memory object \"%s\"\n", in->name);
        return 0;
    } else {
        uint64_t had = in->remaining;
        if (had > 0)
            memcpy(dst, in->pos, had);
        in->pos += had;
        in->remaining = 0;
        if (!ReadFromFile(in, dst + had, n - had))
            return 0;
    }
    if (in->needsSwap)
        Die("byte-swapping not implemented yet");
    return 1;
}

int HeapIO_Seek(HeapInput* in, uint64_t offset)
{
    if (in->file != nullptr) {
        if (offset > uint64_t(LONG_MAX) || fseek(in->file, long(offset), SEEK_SET) != 0)
            return 0;
        in->remaining = 0;
        return 1;
    }
    // Seeking backwards is allowed; the target must be an unread-or-read byte
    // of the block, never its end or beyond.
    uint64_t end = uint64_t(in->pos - in->base) + in->remaining;
    if (offset >= end)
        return 0;
    in->pos = in->base + offset;
    in->remaining = end - offset;
    return 1;
}

uint64_t HeapIO_Tell(const HeapInput* in)
{
    if (in->file != nullptr)
        return uint64_t(ftell(in->file));
    return uint64_t(in->pos - in->base);
}

uint64_t HeapIO_Length(const HeapInput* in)
{
    if (in->file == nullptr)
        return uint64_t(in->pos - in->base) + in->remaining;
    int fd = fileno(in->file);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return uint64_t(st.st_size);
    // A device that can seek has no size but its end.  The descriptor's
    // offset, which the stream reads at, is put back as it was.
    off_t at = lseek(fd, 0, SEEK_CUR);
    off_t end = at < 0 ? -1 : lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, at, SEEK_SET) != at)
        return UINT64_MAX;
    return uint64_t(end);
}

uint64_t HeapIO_BytesLeft(const HeapInput* in)
{
    uint64_t len = HeapIO_Length(in), at = HeapIO_Tell(in);
    return at < len ? len - at : 0;
}

// The names lie in names[0, size): each must end with its NUL inside it.
static Word* ImportNames(const char* names, uint32_t size, uint32_t count, const char* image)
{
    Word* addrs = static_cast<Word*>(malloc((count > 0 ? count : 1) * sizeof(Word)));
    if (addrs == nullptr)
        Die("unable to allocate externs table for \"%s\"", image);
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; i++) {
        const void* nul = memchr(names + at, 0, size - at);
        if (nul == nullptr)
            Die("malformed externs table in \"%s\": name %u is not terminated", image, i);
        const char* name = names + at;
        Word addr = ImportCSymbol(name);
        if (addr == 1) {
            char shown[1024];
            Die("Run-time system does not provide \"%s\" for heap image \"%s\"",
                EscapeBytes(name, shown, sizeof shown), image);
        }
        addrs[i] = addr;
        at = uint32_t(static_cast<const char*>(nul) - names) + 1;
    }
    return addrs;
}

Word* HeapIO_ReadExterns(HeapInput* in, uint32_t* numExterns)
{
    ExternsHeader hdr;
    if (!HeapIO_ReadBlock(in, &hdr, sizeof hdr))
        Die("failure reading externs table of \"%s\"", in->name);
    // Every name takes at least its NUL, so the count is bounded by the size.
    if (hdr.numExterns > hdr.namesSzB)
        Die("malformed externs table in \"%s\": %u names in %u bytes", in->name, hdr.numExterns, hdr.namesSzB);
    // Each name costs a word of the table made here beside its bytes; a count
    // that no writer makes (names repeated) would take more than the input.
    if (hdr.numExterns > NumCSymbols())
        Die("malformed externs table in \"%s\": %u names, more than the %u that the runtime registers", in->name,
            hdr.numExterns, NumCSymbols());
    // The names must be in the input before their room is allocated.
    if (hdr.namesSzB > HeapIO_BytesLeft(in))
        Die("failure reading externs table of \"%s\"", in->name);
    char* names = static_cast<char*>(malloc(hdr.namesSzB > 0 ? hdr.namesSzB : 1));
    if (names == nullptr)
        Die("unable to allocate externs table for \"%s\"", in->name);
    if (!HeapIO_ReadBlock(in, names, hdr.namesSzB))
        Die("failure reading externs table of \"%s\"", in->name);
    Word* addrs = ImportNames(names, hdr.namesSzB, hdr.numExterns, in->name);
    free(names);
    *numExterns = hdr.numExterns;
    return addrs;
}
