// The fixture of the sockets library's tests: rows bound by name from ML
// code and called through the glue and the run loop, the sockets a test
// made (closed at its end), loopback endpoints, and byte vectors built and
// read back.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "c-library.h"
#include "call-room.h"
#include "cfun-test.h"
#include "ml-base.h"

// Every value a call returns is valid until the next call through ML
// code, whose run ends with a collection: tests read what they need first.
class SockTest : public CFunRoomTest {
protected:
    // Binds every row of the library from ML code, before any value is
    // built.
    SockTest();
    ~SockTest() override;

    // The row ML code bound as "TALVO-Sockets".name; the test fails when
    // there is none.
    const CFunction& Row(const char* name);
    // name applied to arg by ML code: its result (a failure when it raised),
    // or the SysErr it raised (a failure when it returned).
    MLValue Call(const char* name, MLValue arg);
    SysErrInfo Raised(const char* name, MLValue arg);
    // The row's function applied directly, so that the values the test
    // holds stay where they are (no collection follows), with the
    // top-level handler current as IsRaisedSysErr expects.
    MLValue Direct(const char* name, MLValue arg);
    // The row's function applied to what arg() builds, with only the room
    // the run loop promises (RoomKept tells whether it stayed inside).
    MLValue InRoom(const char* name, const std::function<MLValue()>& arg);

    // Fills the free space at the allocation pointer with 0xaa bytes, as
    // the stale data of earlier objects would.
    void Scribble();

    // Keeps fd to be closed at the end of the test.
    int Keep(int fd);
    // A new socket made through "socket".
    int Socket(int family, int type);
    // A stream socket listening on 127.0.0.1 at a port the system chose.
    int Listener();
    // A datagram socket bound to 127.0.0.1 at a port the system chose.
    int BoundDgram();
    // The socket's address as "getSockName" gives it.
    MLValue SockName(int fd);
    // A connected pair {client, server} over loopback.
    std::pair<int, int> Connected();

    // ML values.
    MLValue Bytes(std::string_view b);             // a byte vector
    MLValue ByteArray(std::string_view b);         // a Word8 array
    MLValue Some(MLValue v);
    MLValue Tuple(std::initializer_list<MLValue> fields);
    MLValue Loopback(int port);                    // "toInetAddr" of 127.0.0.1

private:
    std::map<std::string, const CFunction*> rows_;
    std::vector<int> fds_;
};

// Waits up to 5 seconds until fd has at least n bytes to read, or the
// events; whether it came.
bool WaitForBytes(int fd, int n);
bool WaitFor(int fd, short events);

// Whether every object that v reaches lies in the heap, the empty string
// aside: an object built past the end of the allocation space does not,
// and the collection that follows such an overrun leaves it there.
::testing::AssertionResult AllInHeap(MLValue v);

// The bytes of a byte vector or array.
std::string GetBytes(MLValue v);
// The whole words of the vector's data: its bytes and what follows them in
// the last word.
std::string WholeWords(MLValue v);
// The (number, name) of a constant pair.
std::pair<int64_t, std::string> GetConst(MLValue pair);
// A byte string written as hexadecimal bytes: "00 02 1f 90".
std::string Hex(std::string_view b);
// The port of an IPv4 address in ML code's layout.
int PortOf(const std::string& addr);

// The number and name of each row of a constant table.
struct ConstRow {
    int64_t id;
    std::string name;
    bool operator==(const ConstRow&) const = default;
};
std::vector<ConstRow> GetConstList(MLValue list);

// errno's text, as SysErr carries it.
std::string ErrText(int err);
// Whether e carries err's text and number, and location as its traceback.
::testing::AssertionResult IsSysErr(const SysErrInfo& e, int err, const char* location);

// A row of a table of failing calls: fn applied to what arg() builds
// raises SysErr with err and location.
struct RaiseCase {
    const char* fn;
    std::function<MLValue()> arg;
    int err;
    const char* location;
};

// A fresh directory with a short path, removed with what it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// SIGPIPE ignored while the object lives.
class IgnoreSigPipe {
public:
    IgnoreSigPipe();
    ~IgnoreSigPipe();

private:
    struct sigaction old_;
};
