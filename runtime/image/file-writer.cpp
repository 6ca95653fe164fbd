// A writer over a buffered file stream.  A failed operation sets seenError
// for good; later operations still go to the stream.
#include <cstdlib>

#include "messages.h"
#include "writer.h"

namespace {

FILE* Stream(Writer* w) { return static_cast<FILE*>(w->data); }

void FilePut(Writer* w, Word word)
{
    if (fwrite(&word, sizeof(Word), 1, Stream(w)) != 1)
        w->seenError = 1;
}

void FileWrite(Writer* w, const void* bytes, size_t n)
{
    if (fwrite(bytes, 1, n, Stream(w)) != n)
        w->seenError = 1;
}

void FileFlush(Writer* w) { fflush(Stream(w)); }

long FileTell(Writer* w) { return ftell(Stream(w)); }

void FileSeek(Writer* w, long offset)
{
    if (fseek(Stream(w), offset, SEEK_SET) != 0)
        w->seenError = 1;
}

// The stream stays open: its owner closes it.
void FileFree(Writer* w)
{
    fflush(Stream(w));
    free(w);
}

}  // namespace

Writer* WR_OpenFile(FILE* f)
{
    if (f == nullptr)
        return nullptr;
    Writer* w = static_cast<Writer*>(malloc(sizeof(Writer)));
    if (w == nullptr)
        Die("unable to allocate writer");
    *w = {0, f, FilePut, FileWrite, FileFlush, FileTell, FileSeek, FileFree};
    return w;
}
