// Output objects of heap images (over a file stream) and blasts (over a
// memory buffer).  Callers go through the operation slots, or the WR_
// helpers below.  A writer owns neither its stream nor its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ml-base.h"

struct Writer {
    int seenError;      // set by a failed operation, never cleared
    void* data;         // the FILE*, or the memory writer's state
    void (*put)(Writer* w, Word word);
    void (*write)(Writer* w, const void* bytes, size_t n);
    void (*flush)(Writer* w);
    long (*tell)(Writer* w);
    void (*seek)(Writer* w, long offset);
    void (*free)(Writer* w);
};

// A writer over an open stream; null when the stream is null.  Failures
// only set seenError: users test it after each step.
Writer* WR_OpenFile(FILE* f);
// A writer that fills buf from its start.  Its user sizes the buffer exactly;
// an operation that would pass the end writes nothing and sets seenError.  It
// cannot tell or seek.
Writer* WR_OpenMem(uint8_t* buf, size_t size);

inline void WR_Put(Writer* w, Word word) { w->put(w, word); }
inline void WR_Write(Writer* w, const void* bytes, size_t n) { w->write(w, bytes, n); }
inline void WR_Flush(Writer* w) { w->flush(w); }
inline long WR_Tell(Writer* w) { return w->tell(w); }
inline void WR_Seek(Writer* w, long offset) { w->seek(w, offset); }
inline void WR_Free(Writer* w) { w->free(w); }
inline bool WR_Error(const Writer* w) { return w->seenError != 0; }
