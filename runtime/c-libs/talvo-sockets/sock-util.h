// What the functions of "TALVO-Sockets" share: the constant tables, the
// option routines, the translation of socket addresses between ML code's
// layout and the system's, the checks of buffer ranges and the builders of
// network-database entries.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "heap-alloc.h"
#include "ml-base.h"
#include "ml-exceptions.h"
#include "sys-const.h"

struct MLState;

// ---- constant tables (tbl-addr-family, tbl-sock-type) ----
// Address families by this system's numbers, which ML code hands back to
// "socket"; socket types.
extern SysConstTable _Sock_AddrFamily;
extern SysConstTable _Sock_Type;

// ---- options (util-sockopt) ----
// (socket, bool option) for a flag at the socket level: NONE queries, SOME b
// sets 1 or 0; true when the value queried or set is non-zero.
MLValue _util_Sock_ControlFlg(MLState* msp, MLValue arg, int option);
// The same at any level, failing with the location given.
MLValue SockCtlFlag(MLState* msp, MLValue arg, int level, int option, const char* location);
// (socket, int option) at the socket level: the value queried or set.
MLValue SockCtlInt(MLState* msp, MLValue arg, int option, const char* location);
// The int value of an option: queried when set is false, else set to
// *value; false with errno set on failure.
bool SockOptInt(int fd, int level, int option, bool set, int* value);

inline int SocketOf(MLValue v) { return int(INT_MLtoC(v)); }
// The characters of a string option, null for NONE.
inline const char* OptChars(MLValue opt) { return opt == MLNone ? nullptr : StringChars(RecSel(opt, 0)); }

// ---- socket addresses (sock-addr) ----
// ML code's layout has a length byte and a family byte where this system's
// sockaddr has a 16-bit family in host order; the fields after them are at
// the same offsets for IPv4 and Unix-domain addresses.  Addresses into the
// system are copied and their family rewritten; addresses out of it get 0
// and the family in bytes 0 and 1, and keep the length the system reported.

// The system's form of an ML address, with the address's own length.
struct SysSockAddr {
    sockaddr_storage ss;
    socklen_t len;
    sockaddr* sa() { return reinterpret_cast<sockaddr*>(&ss); }
};
// Fills out from the byte vector addr; false with errno EINVAL when its
// length is outside [2, sizeof(sockaddr_storage)].
bool SockAddrFromML(MLValue addr, SysSockAddr* out);

// A zeroed buffer for an address the system reports, len its size until the
// call sets the length.
struct SockAddrBuf {
    static constexpr socklen_t SzB = 1024;
    alignas(sockaddr_storage) unsigned char bytes[SzB] = {};
    socklen_t len = SzB;
    sockaddr* sa() { return reinterpret_cast<sockaddr*>(bytes); }
};
// The reported address as an ML byte vector: its length clamped to the
// buffer, the empty vector for length 0.  Builds at most
// SockAddrBuf::SzB + 48 bytes at the allocation pointer.
MLValue MLSockAddr(MLState* msp, SockAddrBuf* buf);

// A byte vector of the len bytes at src, copied in whole words: src holds
// len rounded up to a multiple of 8 bytes, zeros after the len.  At the
// allocation pointer for len up to 4096.
MLValue MLByteVector(MLState* msp, const void* src, size_t len);
// The IPv4 address as this library builds it: 16 bytes, family INET, the
// port in network byte order, the 4 address bytes at addr4, then zeros.
MLValue MLInetAddr(MLState* msp, const void* addr4, int64_t port);

// ---- transfers ----
inline int RecvFlags(MLValue oob, MLValue peek)
{
    return (oob == MLTrue ? MSG_OOB : 0) | (peek == MLTrue ? MSG_PEEK : 0);
}
inline int SendFlags(MLValue oob, MLValue dontroute)
{
    return (oob == MLTrue ? MSG_OOB : 0) | (dontroute == MLTrue ? MSG_DONTROUTE : 0);
}
static_assert(MSG_OOB == 1 && MSG_PEEK == 2 && MSG_DONTROUTE == 4);

// recv's and recvFrom's (socket, n, oob, peek): up to n bytes received
// into a new byte vector, the empty string for none, and the sender's
// address into from unless it is null; false with errno set on failure
// (EINVAL for n < 0).  The vector is laid out and n cut as read-vector.h
// says; a large one may need a collection, so the caller holds no heap
// value across it.
bool RecvVector(MLState* msp, MLValue arg, SockAddrBuf* from, MLValue* vec);

// Whether n bytes from offset off lie inside a sequence of len bytes.
inline bool InBuffer(int64_t off, int64_t n, int64_t len)
{
    return off >= 0 && n >= 0 && off <= len && n <= len - off;
}

// The (socket, buffer, offset, n, flag, flag, ...) of the transfers between
// a byte buffer and a socket: the n bytes from the offset, bytes null when
// they do not lie inside the buffer.
struct BufSlice {
    int fd;
    char* bytes;
    size_t n;
    MLValue flag1, flag2;
};
inline BufSlice BufArgs(MLValue arg)
{
    MLValue buf = RecSel(arg, 1);
    int64_t off = INT_MLtoC(RecSel(arg, 2)), n = INT_MLtoC(RecSel(arg, 3));
    char* bytes = InBuffer(off, n, SeqLen(buf)) ? PtrOf<char>(SeqData(buf)) + off : nullptr;
    return {SocketOf(RecSel(arg, 0)), bytes, size_t(n), RecSel(arg, 4), RecSel(arg, 5)};
}

// SysErr with EINVAL's text and number.
inline MLValue RaiseInvalid(MLState* msp, const char* location)
{
    errno = EINVAL;
    return RaiseSysError(msp, nullptr, location);
}

// ---- small results at the allocation pointer ----
inline MLValue MakeSome(MLState* msp, MLValue v)
{
    Word* p = AllocSmall(msp, MakeDesc(1, TagRecord), 1);
    p[0] = v;
    return PtrToML(p);
}
inline MLValue MakePair(MLState* msp, MLValue a, MLValue b)
{
    Word* p = AllocSmall(msp, DescPair, 2);
    p[0] = a;
    p[1] = b;
    return PtrToML(p);
}

// ---- network-database entries (util-mk*ent, util-netdb) ----
// SOME entry, NONE for a null entry.  They may collect: the caller holds no
// heap value across them.
MLValue _util_NetDB_mkhostent(MLState* msp, const hostent* h);
MLValue _util_NetDB_mknetent(MLState* msp, const netent* n);
MLValue _util_NetDB_mkservent(MLState* msp, const servent* s);
MLValue _util_NetDB_mkprotoent(MLState* msp, const protoent* p);

// Room for what a builder writes after its last string: a constant pair,
// a boxed word, a four-field record and SOME.
inline const uint64_t EntryTailB = 3 * ObjBytes(2) + ObjBytes(1) + ObjBytes(4) + ObjBytes(1);
// The string s for an entry, the values *held1 and *held2 (either may be
// null) kept across the collections it needs, and thenB bytes left free at
// the allocation pointer afterwards.
MLValue NetDBString(MLState* msp, const char* s, uint64_t thenB, MLValue* held1, MLValue* held2);
