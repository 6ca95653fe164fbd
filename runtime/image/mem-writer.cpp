// A writer that fills a caller's buffer from its start.  Its user sizes the
// buffer exactly; a put or write that would pass the end writes nothing and
// sets seenError instead.
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "writer.h"

namespace {

struct MemWriterState {
    uint8_t* base;
    uint8_t* next;  // where the next byte goes
    uint8_t* top;   // base + size
};

MemWriterState* State(Writer* w) { return static_cast<MemWriterState*>(w->data); }

void MemWrite(Writer* w, const void* bytes, size_t n)
{
    MemWriterState* s = State(w);
    if (n > size_t(s->top - s->next)) {
        w->seenError = 1;
        return;
    }
    memcpy(s->next, bytes, n);
    s->next += n;
}

void MemPut(Writer* w, Word word) { MemWrite(w, &word, sizeof(Word)); }

void MemFlush(Writer*) {}

long MemTell(Writer*) { Die("Tell not supported on memory writers"); }

void MemSeek(Writer*, long) { Die("Seek not supported on memory writers"); }

// The buffer stays with its owner.
void MemFree(Writer* w)
{
    free(w->data);
    free(w);
}

}  // namespace

Writer* WR_OpenMem(uint8_t* buf, size_t size)
{
    Writer* w = static_cast<Writer*>(malloc(sizeof(Writer)));
    MemWriterState* s = static_cast<MemWriterState*>(malloc(sizeof(MemWriterState)));
    if (w == nullptr || s == nullptr)
        Die("unable to allocate writer");
    *s = {buf, buf, buf + size};
    *w = {0, s, MemPut, MemWrite, MemFlush, MemTell, MemSeek, MemFree};
    return w;
}
