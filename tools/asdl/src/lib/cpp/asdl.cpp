// asdl.cpp -- streams and primitive encodings of the ASDL pickle library.

#include "asdl/asdl.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace asdl {

// ---------------------------------------------------------------- instream

instream::instream(std::string name, std::istream* is)
    : _name(std::move(name)), _is(is)
{
}

// Ownership of the standard stream moves; the null left behind makes the other's delete harmless
// and its later reads count as failed.
instream::instream(instream&& other) noexcept
    : _name(std::move(other._name)), _is(std::exchange(other._is, nullptr))
{
}

instream& instream::operator=(instream&& other) noexcept
{
    // Without this test, a self-move would delete the stream and then keep the dangling pointer.
    if (this != &other) {
        delete _is;
        _is = std::exchange(other._is, nullptr);
        _name = std::move(other._name);
    }
    return *this;
}

instream::~instream()
{
    delete _is;
}

// Ends the whole process with status 1, so a caller cannot recover from a bad tag.
void instream::invalidTag(unsigned int tag, std::string_view type)
{
    std::cerr << "[asdl] invalid tag '" << tag << "' for '" << type << "' in '" << _name
              << "'\n"
              << std::flush;
    std::exit(1);
}

void instream::invalidIOState(std::ios_base::iostate state)
{
    // End of file is tested first because a read that hits it usually sets failbit as well, and
    // would otherwise be called a plain error.
    if (state & std::ios_base::eofbit) {
        std::cerr << "[asdl] unexpected end of file reading from '" << _name << "'\n";
    } else {
        std::cerr << "[asdl] error reading from '" << _name << "'\n";
    }
    std::cerr << std::flush;
    std::exit(1);
}

void instream::_reportState()
{
    // a stream without a standard stream (moved from) counts as failed
    invalidIOState(_is != nullptr ? _is->rdstate() : std::ios_base::badbit);
    std::abort(); // not reached: a virtual call is not known to be noreturn
}

std::size_t instream::available() const
{
    // The result is only an estimate: 0 may mean that the amount is unknown, and in_avail may
    // return -1, which also becomes 0. It must not be taken for the end of input.
    if (_is == nullptr || _is->rdbuf() == nullptr || !_is->good()) {
        return 0;
    }
    const std::streamsize n = _is->rdbuf()->in_avail();
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void instream::getbytes(std::string& out, std::size_t n)
{
    // Same result as n calls of getc(): stops at the first failure with the
    // same report, and when exactly the last byte is missing, appends 0xFF
    // and leaves the end-of-file state for the next read to report.
    constexpr std::size_t min_step = 64 * 1024;
    // Each round asks for at least 64 KiB unless less is left. With n = 200000 and 4096 bytes
    // available, step is 65536, so a false length cannot force a huge allocation at once.
    while (n > 0) {
        if (_is == nullptr || !_is->good()) {
            _reportState();
        }
        // never grow the string by much more than the input still holds
        const std::size_t step = std::min(n, std::max(available(), min_step));
        const std::size_t old = out.size();
        out.resize(old + step);
        // Reading through the buffer leaves the stream's state untouched, which is why a short
        // read has to set the bits by hand below.
        const std::streamsize got = _is->rdbuf()->sgetn(out.data() + old,
                                                        static_cast<std::streamsize>(step));
        const std::size_t ngot = got > 0 ? static_cast<std::size_t>(got) : 0;
        // Cuts off the part of the step that was not filled.
        out.resize(old + ngot);
        n -= ngot;
        if (ngot < step) {
            // the input ended: this getc yields 0xFF, the next one reports
            _is->setstate(std::ios_base::eofbit | std::ios_base::failbit);
            // With 3 bytes left and n = 4, the string gets those 3 and 0xFF, and the call returns.
            // With n = 5, one is still due, so the next round finds the stream not good and
            // reports.
            out.push_back(static_cast<char>(0xFF));
            // Cannot wrap: ngot was below step, and step is at most n, so at least 1 is left.
            n -= 1;
        }
    }
}

// A file that cannot be opened throws nothing here; the stream starts with failbit set, and
// getbytes reports it as a read error.
file_instream::file_instream(const std::string& path)
    : instream(path, new std::ifstream(path, std::ios_base::in | std::ios_base::binary))
{
}

file_instream::~file_instream() = default;

// The name stands in for a path in error messages.
memory_instream::memory_instream(std::string bytes)
    : instream("<memory>",
               new std::istringstream(std::move(bytes), std::ios_base::in | std::ios_base::binary))
{
}

memory_instream::~memory_instream() = default;

// --------------------------------------------------------------- outstream

outstream::outstream(std::ostream* os) : _os(os) {}

outstream::outstream(outstream&& other) noexcept : _os(std::exchange(other._os, nullptr)) {}

outstream& outstream::operator=(outstream&& other) noexcept
{
    if (this != &other) {
        // Deleting the old stream first closes it, and a file stream writes out what it still
        // buffers.
        delete _os;
        _os = std::exchange(other._os, nullptr);
    }
    return *this;
}

outstream::~outstream()
{
    delete _os;
}

void outstream::flush()
{
    if (_os != nullptr) {
        _os->flush();
    }
}

// False after a move. A file stream buffers its output, so a failed write may show only after
// flush().
bool outstream::good() const
{
    return _os != nullptr && _os->good();
}

// An existing file is emptied as soon as it is opened.
file_outstream::file_outstream(const std::string& path)
    : outstream(new std::ofstream(
          path, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary))
{
}

memory_outstream::memory_outstream()
    : outstream(new std::ostringstream(std::ios_base::out | std::ios_base::binary))
{
}

std::string memory_outstream::get_pickle() const
{
    if (_os == nullptr) {
        return std::string();
    }
    // The cast relies on _os being the ostringstream that the constructor made; str() returns a
    // copy of the bytes written so far.
    return static_cast<const std::ostringstream*>(_os)->str();
}

// ----------------------------------------------------------------- readers

uint32_t read_uint(instream& is)
{
    // The top two bits count the further bytes (0 to 3), the low six begin the value, most
    // significant first. Thus 0x41 0x2C gives v = 1, then (1 << 8) | 0x2C = 300.
    const uint32_t b = is.getb();
    uint32_t v = b & 0x3F;
    for (uint32_t n = b >> 6; n > 0; --n) {
        v = (v << 8) | is.getb();
    }
    return v;
}

int32_t read_int(instream& is)
{
    // As in read_uint, but bit 0x20 marks a negative value, which leaves five value bits in the
    // first byte. For 0x60 0x20, m becomes 32 and the result is ~32 = -33.
    const uint32_t b = is.getb();
    uint32_t m = b & 0x1F;
    for (uint32_t n = b >> 6; n > 0; --n) {
        m = (m << 8) | is.getb();
    }
    // m < 2^29, so NOT m is -m-1 and never overflows
    return static_cast<int32_t>((b & 0x20) != 0 ? ~m : m);
}

std::string read_string(instream& is)
{
    const uint32_t len = read_uint(is);
    std::string s;
    if (len > 0) {
        // The length comes from the input and may claim up to 2^30-1 bytes, so it is passed
        // through reserve_bound and not reserved as it stands.
        s.reserve(is.reserve_bound(len));
        is.getbytes(s, len);
    }
    return s;
}

std::optional<integer> read_integer_option(instream& is)
{
    // One byte tells whether a value follows: 0 for none, 1 for an integer, which its decoding
    // constructor then reads from the same stream.
    const uint8_t b = is.getb();
    switch (b) {
    case 0:
        return std::nullopt;
    case 1:
        return integer(is);
    default:
        is.invalidTag(b, "integer?");
        std::abort(); // not reached
    }
}

// ----------------------------------------------------------------- writers

void write_uint(outstream& os, uint32_t v)
{
    // Two of the 32 bits in the longest form hold the byte count, so 30 remain for the value.
    if (v > max_uint) {
        throw std::out_of_range("asdl::write_uint: " + std::to_string(v)
                                + " is above 0x3FFFFFFF");
    }
    // Picks the shortest form: 6, 14, 22 or 30 value bits in one to four bytes. 300 = 0x12C needs
    // two: 0x40 | 1, then 0x2C.
    if (v < 0x40) {
        os.putb(static_cast<uint8_t>(v));
    } else if (v <= 0x3FFF) {
        os.putb(static_cast<uint8_t>(0x40 | (v >> 8)));
        os.putb(static_cast<uint8_t>(v));
    } else if (v <= 0x3FFFFF) {
        os.putb(static_cast<uint8_t>(0x80 | (v >> 16)));
        os.putb(static_cast<uint8_t>(v >> 8));
        os.putb(static_cast<uint8_t>(v));
    } else {
        os.putb(static_cast<uint8_t>(0xC0 | (v >> 24)));
        os.putb(static_cast<uint8_t>(v >> 16));
        os.putb(static_cast<uint8_t>(v >> 8));
        os.putb(static_cast<uint8_t>(v));
    }
}

void write_int(outstream& os, int32_t v)
{
    if (v < min_int || v > max_int) {
        throw std::out_of_range("asdl::write_int: " + std::to_string(v)
                                + " is outside -2^29 .. 2^29-1");
    }
    // For a negative v the shift gives all ones, so the xor yields -v-1, which read_int undoes
    // with NOT; -33 becomes 32. Zero thus has a single encoding.
    const uint32_t m = static_cast<uint32_t>(v ^ (v >> 31));
    const uint32_t s = v < 0 ? 0x20 : 0;
    // The sign takes one bit, so the limits are 5, 13, 21 and 29 bits.
    if (m <= 0x1F) {
        os.putb(static_cast<uint8_t>(s | m));
    } else if (m <= 0x1FFF) {
        os.putb(static_cast<uint8_t>(0x40 | s | (m >> 8)));
        os.putb(static_cast<uint8_t>(m));
    } else if (m <= 0x1FFFFF) {
        os.putb(static_cast<uint8_t>(0x80 | s | (m >> 16)));
        os.putb(static_cast<uint8_t>(m >> 8));
        os.putb(static_cast<uint8_t>(m));
    } else {
        os.putb(static_cast<uint8_t>(0xC0 | s | (m >> 24)));
        os.putb(static_cast<uint8_t>(m >> 16));
        os.putb(static_cast<uint8_t>(m >> 8));
        os.putb(static_cast<uint8_t>(m));
    }
}

void write_string(outstream& os, const std::string& s)
{
    // Checked on the full size, before the cast to 32 bits could cut it down to a length that
    // looks valid.
    if (s.size() > max_uint) {
        throw std::out_of_range("asdl::write_string: a string of " + std::to_string(s.size())
                                + " bytes is longer than 0x3FFFFFFF");
    }
    write_uint(os, static_cast<uint32_t>(s.size()));
    // The length alone marks the end, so zero bytes within the string are kept and no terminator
    // is written.
    for (const char c : s) {
        os.putc(c);
    }
}

} // namespace asdl
