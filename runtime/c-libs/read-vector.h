// Reading into a new byte vector, as "read" of "POSIX-IO" and "recv" and
// "recvFrom" of "TALVO-Sockets" do: the largest object that the read may
// fill is made first, and shrunk to what it filled once the call returns.
//
// The data is laid out as a string's: count / 8 + 1 words whose bytes after
// the count are zero, so at least one zero byte follows the data.  ML code
// hands byte vectors to C functions as strings (the conversion between the
// two is the identity), and those read the data up to its zero byte: a
// path read from a pipe is a path that "stat" can take.
//
// The count that one read asks for is cut to the size of the allocation
// space (HeapDesc::allocSzB, 512 KiB unless the heap options say otherwise,
// never below 128 KiB), except on a message socket (SOCK_DGRAM,
// SOCK_SEQPACKET) that tells the length of its next message.  A read may
// return fewer bytes than it was asked for, and the rest of a file or a
// stream waits for the next read, so the cut loses nothing there.  The heap
// can hold an object of that size whenever it can go on collecting: every
// collection of generation 1 leaves each of its to-spaces one allocation
// space free beyond what it holds (what the next minor collection may copy
// into it), and the room for this object asks for that much once more, no
// more.  Uncut, a count from ML code or a length that a peer sent (2^40
// bytes, say) became the size of a to-space that no system maps, and the
// failed mapping ended the process.
//
// A message socket drops the part of a message that does not fit the
// buffer, and a Unix-domain message may be as long as the socket's buffer
// allows (megabytes), far above the allocation space.  There a count above
// the allocation space is cut to the length of the next message instead,
// which a peek with MSG_TRUNC gives on Unix-domain and UDP sockets, so no
// message is cut short that ML code asked for whole, and the buffer is
// never larger than a message the socket could queue.  Not every message
// socket tells the length so: an ICMP echo socket's peek gives 0 however
// long the reply that waits.  A peek of 0 therefore sizes nothing, and the
// count is cut as on a stream; that room takes an empty message too, as
// any read of one byte or more does.  A buffer that the heap cannot make
// room for fails with ENOMEM, and the message stays queued.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ml-base.h"

struct MLState;

// A raw object that a read fills: room for n bytes and the zero byte after
// them.  It is the newest object of its space until ReadVectorResult.
struct ReadVectorBuf {
    MLValue raw;
    unsigned char* bytes;
    size_t n;       // what the read may put there
};

// The bytes that one read of up to n may use when the allocation space
// holds allocSzB bytes: at most n, and at most the length of the next
// message where a peek with MSG_TRUNC told it (peeked), else at most the
// allocation space.  A peek of 0 tells nothing, for an empty message and
// for a socket that does not report lengths alike.
uint64_t ReadVectorSize(uint64_t n, uint64_t allocSzB, std::optional<uint64_t> peeked);

// The raw object for a read of up to n bytes from fd with the recv flags
// of the call (0 for read), n cut as above; false with errno set, and
// nothing made, when the peek at a message fails (as the read itself
// would, EAGAIN or EINTR say) or the heap cannot hold the buffer (ENOMEM).
// Objects above SmallObjMaxWords words may need a collection, so the
// caller holds no heap value across it.
bool NewReadVectorBuf(MLState* msp, int fd, uint64_t n, int flags, ReadVectorBuf* buf);

// The byte vector of the first count bytes of buf: the object shrunk to
// count / 8 + 1 words and zeroed after the data (where old heap bytes
// would otherwise stay, and go into images and blasts).  For a count of 0 (end of
// file) or below (failure) the object is shrunk to nothing, so that a loop
// of large reads that find no data leaves no large garbage in generation
// 1, and the result is the empty string; errno is kept for the caller's
// SysErr.
MLValue ReadVectorResult(MLState* msp, const ReadVectorBuf& buf, ssize_t count);
