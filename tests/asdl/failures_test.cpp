// The "[asdl] " failure messages, each checked as a child
// process that must write exactly that line on standard error and exit with
// status 1 (gtest death tests).

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "asdl/asdl.hpp"
#include "test-util.hpp"

using asdl_test::bytes;
using testing::ExitedWithCode;
using testing::StrEq;

namespace {

// A memory stream appears in messages under the name '<memory>'. The trailing newline belongs to
// the constant because StrEq compares the whole of standard error, so extra output or a missing
// line end fails the test.
const std::string kEofMemory = "[asdl] unexpected end of file reading from '<memory>'\n";

// The tag keeps tests apart and the process id keeps concurrent runs apart. Call this before the
// death-test statement: inside it, getpid() gives the child's id and hence a different path.
std::string temp_path(const std::string& tag)
{
    return (std::filesystem::temp_directory_path()
            / ("asdl-fail-" + tag + "-" + std::to_string(getpid())))
        .string();
}

// The stream is a local, so it is flushed and closed on return and a child forked later reads the
// complete file. The caller has to remove the file.
std::string write_file(const std::string& tag, const std::string& content)
{
    const std::string path = temp_path(tag);
    // Binary mode keeps bytes such as 0x0A unchanged, and trunc drops what an earlier process with
    // the same id may have left.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
    return path;
}

// Limits the child's address space to what it uses now plus `extra` bytes,
// so that an allocation sized from an input count fails with bad_alloc (and
// the child dies of std::terminate instead of exiting 1).  Address-space
// limits do not work under AddressSanitizer; there the check is skipped.
void limit_address_space(std::size_t extra)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)extra;
#else
    // The first field of statm is the total program size in pages. If it cannot be read, pages is
    // 0 and the limit becomes `extra` alone.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(f);
    }
    const std::size_t now = static_cast<std::size_t>(pages) * static_cast<std::size_t>(getpagesize());
    struct rlimit rl;
    // Lowering the hard limit as well cannot be undone by an unprivileged process, so this belongs
    // inside a death-test statement, where it affects just the child.
    rl.rlim_cur = now + extra;
    rl.rlim_max = now + extra;
    setrlimit(RLIMIT_AS, &rl);
#endif
}

// Smallest element type that read_seq can build: it takes one byte per element, so a sequence of n
// elements needs n bytes after its count.
struct Node {
    static Node* read(asdl::instream& is)
    {
        (void)is.getb();
        return new Node;
    }
};

} // namespace

// The default ("fast") death-test style forks at the statement, so paths
// computed before it are the child's too.
class AsdlFailure : public testing::Test {};

// ------------------------------------------------------------ end of file

TEST_F(AsdlFailure, EmptyMemoryUintReportsEndOfFileAfterFF)
{
    // 0xFF is taken as the first byte (three more announced); the next byte
    // taken reports the end of file
    EXPECT_EXIT(
        {
            asdl::memory_instream is("");
            (void)asdl::read_uint(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

// One read past the end yields 0xFF without a message. A bool needs just that one byte, so 255
// reaches the tag check and is rejected there before a second read could report the end of file.
TEST_F(AsdlFailure, EmptyMemoryBoolIsInvalidTag255)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is("");
            (void)asdl_test::read_bool(is);
        },
        ExitedWithCode(1), StrEq("[asdl] invalid tag '255' for 'bool' in '<memory>'\n"));
}

// 0xC0 announces three more bytes and one is present. Two must be missing for this message, since
// the first missing byte is still delivered as 0xFF.
TEST_F(AsdlFailure, TruncatedInt)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0xC0, 0x00}));
            (void)asdl::read_int(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

// Length 5 with two characters present: the third character comes back as 0xFF and the fourth read
// reports the end.
TEST_F(AsdlFailure, TruncatedString)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0x05, 'a', 'b'}));
            (void)asdl::read_string(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

// With exactly one byte missing, read_string returns normally with 0xFF in its place, and the
// extra getb() is what reports the end. If the string were different, the block would finish
// without exiting and EXPECT_EXIT would fail.
TEST_F(AsdlFailure, StringMissingLastByteReportedByNextRead)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0x03, 'a', 'b'}));
            const std::string s = asdl::read_string(is); // "ab\xFF"
            if (s == bytes({'a', 'b', 0xFF})) {
                (void)is.getb();
            }
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

// 0x80 has its continuation bit set. The missing byte is read as 0xFF, which again asks for more,
// so the following read ends the process.
TEST_F(AsdlFailure, TruncatedInteger)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0x80}));
            asdl::integer v(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

// The option byte 1 says a value follows. Its first byte is read as 0xFF, whose continuation bit
// forces the second read past the end.
TEST_F(AsdlFailure, TruncatedIntegerOption)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0x01}));
            (void)asdl::read_integer_option(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

// Four elements are announced and two bytes are there: the third Node consumes the substitute 0xFF
// and the fourth triggers the message.
TEST_F(AsdlFailure, TruncatedSequence)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0x04, 0x00, 0x00}));
            (void)asdl::read_seq<Node>(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

TEST_F(AsdlFailure, EmptyFileReportsEndOfFileWithPath)
{
    const std::string path = write_file("empty", "");
    EXPECT_EXIT(
        {
            asdl::file_instream is(path);
            (void)asdl::read_uint(is);
        },
        ExitedWithCode(1), StrEq("[asdl] unexpected end of file reading from '" + path + "'\n"));
    // Runs in the parent once the child has exited. The child leaves through exit, so a removal
    // placed inside the statement after the read would not be reached.
    std::filesystem::remove(path);
}

TEST_F(AsdlFailure, TruncatedFileString)
{
    // 0x40 0x80 is a two-byte length: (0x40 & 0x3F) * 256 + 0x80 = 128, of which one character is
    // stored.
    const std::string path = write_file("trunc", bytes({0x40, 0x80, 'x'}));
    EXPECT_EXIT(
        {
            asdl::file_instream is(path);
            (void)asdl::read_string(is);
        },
        ExitedWithCode(1), StrEq("[asdl] unexpected end of file reading from '" + path + "'\n"));
    std::filesystem::remove(path);
}

// ---------------------------------------------------------- stream errors

TEST_F(AsdlFailure, UnopenableFileReportsErrorNotEndOfFile)
{
    // A failed open sets failbit but not eofbit, which is why the general message is expected here
    // and not the end-of-file one.
    const std::string path = "/nonexistent-asdl-dir/no-such.pkl";
    EXPECT_EXIT(
        {
            asdl::file_instream is(path);
            (void)asdl::read_uint(is);
        },
        ExitedWithCode(1), StrEq("[asdl] error reading from '" + path + "'\n"));
}

TEST_F(AsdlFailure, BadStreamReportsError)
{
    EXPECT_EXIT(
        {
            // an istream without a buffer has its bad flag set
            asdl::instream is("custom", new std::istream(nullptr));
            (void)is.getb();
        },
        ExitedWithCode(1), StrEq("[asdl] error reading from 'custom'\n"));
}

// The buffer still holds "abc", so the end has not been reached. Reads fail because of failbit,
// and with eofbit clear the general message is chosen.
TEST_F(AsdlFailure, FailedStreamWithoutEofReportsError)
{
    EXPECT_EXIT(
        {
            auto* s = new std::istringstream("abc");
            s->setstate(std::ios_base::failbit);
            asdl::instream is("failed", s);
            (void)asdl::read_string(is);
        },
        ExitedWithCode(1), StrEq("[asdl] error reading from 'failed'\n"));
}

// The move takes the name along with the stream: b can still read its byte, while a is left with
// an empty name, hence the empty quotes in the message.
TEST_F(AsdlFailure, MovedFromStreamReportsError)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream a(bytes({0x01}));
            asdl::memory_instream b(std::move(a));
            (void)b.getb();
            (void)a.getb();
        },
        ExitedWithCode(1), StrEq("[asdl] error reading from ''\n"));
}

// The flags passed in choose the message: eofbit gives the end-of-file text even together with
// failbit, and badbit alone gives the general one. Each call ends its process, so each needs its
// own EXPECT_EXIT.
TEST_F(AsdlFailure, InvalidIOStateDirect)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is("");
            is.invalidIOState(std::ios_base::eofbit | std::ios_base::failbit);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
    EXPECT_EXIT(
        {
            asdl::memory_instream is("");
            is.invalidIOState(std::ios_base::badbit);
        },
        ExitedWithCode(1), StrEq("[asdl] error reading from '<memory>'\n"));
}

// -------------------------------------------------------------- bad tags

TEST_F(AsdlFailure, OptionByteTwoIsInvalidTag)
{
    // An option byte is 0 for absent or 1 for present, so 2 is the smallest value to be refused.
    // The type is named with its question mark.
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0x02}));
            (void)asdl::read_integer_option(is);
        },
        ExitedWithCode(1), StrEq("[asdl] invalid tag '2' for 'integer?' in '<memory>'\n"));
}

TEST_F(AsdlFailure, BoolByteThreeIsInvalidTag)
{
    EXPECT_EXIT(
        {
            asdl::memory_instream is(bytes({0x03}));
            (void)asdl_test::read_bool(is);
        },
        ExitedWithCode(1), StrEq("[asdl] invalid tag '3' for 'bool' in '<memory>'\n"));
}

// The caller supplies the type name and the stream supplies the file name. The tag is printed in
// decimal, so 0x0B appears as 11.
TEST_F(AsdlFailure, InvalidTagNamesTypeAndFile)
{
    const std::string path = write_file("tag", bytes({0x0B}));
    EXPECT_EXIT(
        {
            asdl::file_instream is(path);
            const unsigned tag = is.getb();
            is.invalidTag(tag, "c_type");
        },
        ExitedWithCode(1), StrEq("[asdl] invalid tag '11' for 'c_type' in '" + path + "'\n"));
    std::filesystem::remove(path);
}

// ------------------------------------------- counts do not size allocations

TEST_F(AsdlFailure, HugeStringLengthEndsWithMessageNotBadAlloc)
{
    // FF FF FF FF announces 2^30 - 1 bytes; with at most 256 MiB of address
    // space to spare, reserving them would throw std::bad_alloc
    EXPECT_EXIT(
        {
            limit_address_space(256u << 20);
            asdl::memory_instream is(bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}));
            (void)asdl::read_string(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

TEST_F(AsdlFailure, HugeSequenceCountEndsWithMessageNotBadAlloc)
{
    // 2^30 - 1 pointers would be 8 GiB
    EXPECT_EXIT(
        {
            limit_address_space(256u << 20);
            asdl::memory_instream is(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}));
            (void)asdl::read_seq<Node>(is);
        },
        ExitedWithCode(1), StrEq(kEofMemory));
}

TEST_F(AsdlFailure, HugeCountsFromAFile)
{
    // One file serves two children. Each sets the limit for itself after the fork, so the first
    // child's limit does not carry over to the second.
    const std::string path = write_file("huge", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    EXPECT_EXIT(
        {
            limit_address_space(256u << 20);
            asdl::file_instream is(path);
            (void)asdl::read_string(is);
        },
        ExitedWithCode(1), StrEq("[asdl] unexpected end of file reading from '" + path + "'\n"));
    EXPECT_EXIT(
        {
            limit_address_space(256u << 20);
            asdl::file_instream is(path);
            (void)asdl::read_seq<Node>(is);
        },
        ExitedWithCode(1), StrEq("[asdl] unexpected end of file reading from '" + path + "'\n"));
    std::filesystem::remove(path);
}

TEST_F(AsdlFailure, EndlessIntegerEndsWithMessage)
{
    // a megabyte of continuation bytes: the decoder's bit count does not
    // overflow, and the end of the input is reported
    const std::string path = write_file("endless", std::string(1 << 20, static_cast<char>(0xFF)));
    // The last byte in the file also asks for more, so the decoder runs past the end after
    // gathering about 7.3 million bits (7 for each of 2^20 bytes).
    EXPECT_EXIT(
        {
            asdl::file_instream is(path);
            asdl::integer v(is);
        },
        ExitedWithCode(1), StrEq("[asdl] unexpected end of file reading from '" + path + "'\n"));
    std::filesystem::remove(path);
}
