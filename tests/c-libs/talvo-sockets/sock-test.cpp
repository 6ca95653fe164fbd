/*
 * Drives the library's C functions the way ML code would and turns their results into C++ values
 * that tests can compare. The constructor fills a map from name to bound row, and calls look their
 * function up there. Call and Raised go through the run loop with a handler, while Direct and
 * InRoom apply the C function itself. The socket helpers are built on Call and put their
 * descriptors in one list, which the destructor closes. The free functions below wait for a
 * socket, check where objects lie, or decode values.
 */
#include "sock-test.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "c-libraries.h"
#include "gc.h"
#include "heap.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"

namespace {

constexpr const char* Lib = "TALVO-Sockets";

}  // namespace

SockTest::SockTest()
{
    // The table ends at the entry with a null name. A row that binds to null is still stored, and
    // fails the test only when Row asks for it.
    for (const CFunction* f = TALVO_Sock_Library.cfuns; f->name != nullptr; f++)
        rows_[f->name] = BindRow(Lib, f->name);
}

SockTest::~SockTest()
{
    for (int fd : fds_) close(fd);
}

const CFunction& SockTest::Row(const char* name)
{
    auto it = rows_.find(name);
    if (it == rows_.end() || it->second == nullptr) {
        ADD_FAILURE() << Lib << "." << name << " does not bind";
        static const CFunction none = {"none", [](MLState*, MLValue) { return MLUnit; }};
        return none;
    }
    return *it->second;
}

MLValue SockTest::Call(const char* name, MLValue arg)
{
    const CFunction& row = Row(name);
    Caught c = ReadCaught(CallFromML(msp_, ml_catch, row, arg));
    if (c.raised) {
        SysErrInfo e = ReadSysErr(c.value);
        ADD_FAILURE() << name << " raised SysErr \"" << e.message << "\"";
    }
    // After a raise this is the exception's value, not a result: the failure doesn't stop the
    // test.
    return c.value;
}

SysErrInfo SockTest::Raised(const char* name, MLValue arg)
{
    const CFunction& row = Row(name);
    Caught c = ReadCaught(CallFromML(msp_, ml_catch, row, arg));
    if (!c.raised) {
        ADD_FAILURE() << name << " returned instead of raising";
        return {};
    }
    return ReadSysErr(c.value);
}

MLValue SockTest::Direct(const char* name, MLValue arg)
{
    msp_->exnPtr = StaticValue(handle_v);
    return Row(name).fn(msp_, arg);
}

MLValue SockTest::InRoom(const char* name, const std::function<MLValue()>& arg)
{
    const CFunction& row = Row(name);
    // Collecting before arg() runs means the argument's objects are built afterwards, so this
    // collection can't move them.
    InvokeGC(msp_, 0);
    msp_->exnPtr = StaticValue(handle_v);
    return CallInRoom(row, arg());
}

// allocPtr stays where it is, so the next objects allocated are laid over these bytes.
void SockTest::Scribble() { memset(msp_->allocPtr, 0xaa, CCallRoomSzB); }

int SockTest::Keep(int fd)
{
    if (fd >= 0) fds_.push_back(fd);
    return fd;
}

int SockTest::Socket(int family, int type)
{
    return Keep(int(GetInt(Call("socket", Tuple({MkInt(family), MkInt(type), MkInt(0)})))));
}

int SockTest::Listener()
{
    int fd = Socket(AF_INET, SOCK_STREAM);
    Call("bind", Tuple({MkInt(fd), Loopback(0)}));
    Call("listen", Tuple({MkInt(fd), MkInt(5)}));
    return fd;
}

int SockTest::BoundDgram()
{
    int fd = Socket(AF_INET, SOCK_DGRAM);
    Call("bind", Tuple({MkInt(fd), Loopback(0)}));
    return fd;
}

MLValue SockTest::SockName(int fd) { return Call("getSockName", MkInt(fd)); }

std::pair<int, int> SockTest::Connected()
{
    int listener = Listener();
    int port = PortOf(GetBytes(SockName(listener)));
    int client = Socket(AF_INET, SOCK_STREAM);
    // One thread can connect before it accepts, since the system completes the connection on the
    // listening socket's queue.
    Call("connect", Tuple({MkInt(client), Loopback(port)}));
    MLValue accepted = Call("accept", MkInt(listener));
    return {client, Keep(int(GetInt(GetFields(accepted).at(0))))};
}

MLValue SockTest::Bytes(std::string_view b) { return MkString(msp_, b); }

MLValue SockTest::ByteArray(std::string_view b)
{
    MLValue a = ML_AllocBytearray(msp_, b.size());
    memcpy(PtrOf(SeqData(a)), b.data(), b.size());
    return a;
}

MLValue SockTest::Some(MLValue v) { return MkTuple(msp_, {v}); }

MLValue SockTest::Tuple(std::initializer_list<MLValue> fields) { return MkTuple(msp_, fields); }

MLValue SockTest::Loopback(int port)
{
    // The length 4 is needed: without it the string would end at the first zero, after \x7f.
    return Call("toInetAddr", Tuple({Bytes(std::string("\x7f\0\0\1", 4)), MkInt(port)}));
}

bool WaitForBytes(int fd, int n)
{
    // 500 rounds of 10 ms make the 5 seconds; a failing ioctl counts as not ready yet.
    for (int i = 0; i < 500; i++) {
        int ready = 0;
        if (ioctl(fd, FIONREAD, &ready) == 0 && ready >= n) return true;
        usleep(10000);
    }
    return false;
}

bool WaitFor(int fd, short events)
{
    pollfd p = {fd, events, 0};
    // poll can also return 1 for an error or hang-up nobody asked for, hence the test of revents.
    return poll(&p, 1, 5000) == 1 && (p.revents & events) != 0;
}

::testing::AssertionResult AllInHeap(MLValue v)
{
    if (!IsBoxed(v) || v == StaticValue(_ML_string0)) return ::testing::AssertionSuccess();
    AidT aid = AddrToAid(v);
    if (aid == AidUnmapped) return ::testing::AssertionFailure() << "object " << PtrOf<void>(v) << " outside the heap";
    std::vector<MLValue> fields;
    // Pairs are told by their address's kind and read without a descriptor; other objects are
    // sorted by their tag. Those with no case below are checked for their own place only.
    if (AidKind(aid) == PairKind) {
        fields = {RecSel(v, 0), RecSel(v, 1)};
    } else {
        Descriptor d = ObjDesc(v);
        switch (GetDescTag(d)) {
        case TagRecord: fields = GetFields(v); break;
        case TagVectorHeader: case TagArrayHeader: fields = {SeqData(v)}; break;
        default: break;
        }
    }
    for (MLValue f : fields) {
        ::testing::AssertionResult r = AllInHeap(f);
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

std::string GetBytes(MLValue v) { return std::string(PtrOf<char>(SeqData(v)), size_t(SeqLen(v))); }

std::string WholeWords(MLValue v)
{
    // Rounds up to a multiple of 8: 3 bytes give 8, 8 stay 8, 10 give 16.
    size_t n = (size_t(SeqLen(v)) + 7) / 8 * 8;
    return std::string(PtrOf<char>(SeqData(v)), n);
}

std::pair<int64_t, std::string> GetConst(MLValue pair)
{
    std::vector<MLValue> f = GetFields(pair);
    return {GetInt(f.at(0)), GetString(f.at(1))};
}

std::vector<ConstRow> GetConstList(MLValue list)
{
    std::vector<ConstRow> rows;
    for (MLValue pair : GetList(list)) {
        auto [id, name] = GetConst(pair);
        rows.push_back({id, name});
    }
    return rows;
}

std::string Hex(std::string_view b)
{
    std::string s;
    // With a signed char, 0xaa would widen to a negative int and print as ffffffaa.
    for (unsigned char c : b) {
        char buf[4];
        snprintf(buf, sizeof buf, "%s%02x", s.empty() ? "" : " ", c);
        s += buf;
    }
    return s;
}

int PortOf(const std::string& addr)
{
    // Bytes 2 and 3 hold the port, high byte first: 1f 90 gives 8080.
    return addr.size() < 4 ? -1 : (uint8_t(addr[2]) << 8) | uint8_t(addr[3]);
}

std::string ErrText(int err) { return strerror(err); }

::testing::AssertionResult IsSysErr(const SysErrInfo& e, int err, const char* location)
{
    if (e.message != ErrText(err) || e.err != err || e.traceback != std::vector<std::string>{location}) {
        return ::testing::AssertionFailure() << "SysErr \"" << e.message << "\" " << e.err.value_or(-1) << " at "
                                             << (e.traceback.empty() ? "-" : e.traceback[0]) << ", not " << err << " at "
                                             << location;
    }
    return ::testing::AssertionSuccess();
}

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/tsockXXXXXX";
    if (mkdtemp(tmpl) == nullptr) ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // With ec, a failed removal is dropped instead of thrown from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

IgnoreSigPipe::IgnoreSigPipe()
{
    struct sigaction ign = {};
    ign.sa_handler = SIG_IGN;
    // The disposition belongs to the whole process, so the previous one is saved for the
    // destructor to restore.
    sigaction(SIGPIPE, &ign, &old_);
}

IgnoreSigPipe::~IgnoreSigPipe() { sigaction(SIGPIPE, &old_, nullptr); }
