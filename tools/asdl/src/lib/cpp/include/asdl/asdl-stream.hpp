// asdl-stream.hpp -- byte streams of the ASDL pickle library.
//
// Input streams (`asdl::instream` over a file or over memory) are what every
// pickle reader takes; output streams (`asdl::outstream` over a file or over
// memory) are what the writers of a pickle producer take.  A failure on input
// (the input ends or fails, a tag byte is not allowed) prints one "[asdl] "
// line on standard error and ends the process with exit status 1.

#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace asdl {

/// Polymorphic input stream.  Owns the standard stream it reads from.
class instream {
public:
    /// Takes ownership of `is`; `name` is used only in error messages.
    explicit instream(std::string name, std::istream* is);

    instream(const instream&) = delete;
    instream& operator=(const instream&) = delete;
    /// Moving leaves the source without a stream (it is then only fit to be
    /// destroyed or assigned to); the stream is deleted exactly once.
    instream(instream&& other) noexcept;
    instream& operator=(instream&& other) noexcept;

    /// Deletes the standard stream (when there is one).
    virtual ~instream();

    /// "[asdl] invalid tag '<tag>' for '<type>' in '<name>'", exit status 1.
    [[noreturn]] virtual void invalidTag(unsigned int tag, std::string_view type);
    /// "[asdl] unexpected end of file reading from '<name>'" when `state`
    /// includes eofbit, else "[asdl] error reading from '<name>'"; exit 1.
    [[noreturn]] virtual void invalidIOState(std::ios_base::iostate state);

    /// Takes one byte.  The stream state is tested before the byte is taken:
    /// the read that runs into the end of the input yields 0xFF, and the next
    /// byte taken reports the end of file.
    uint8_t getb()
    {
        if (_is == nullptr || !_is->good()) [[unlikely]] {
            _reportState();
        }
        const int c = _is->rdbuf()->sbumpc();
        if (c == std::char_traits<char>::eof()) [[unlikely]] {
            // what the stream's get() does at the end of the input
            _is->setstate(std::ios_base::eofbit | std::ios_base::failbit);
        }
        return static_cast<uint8_t>(c);
    }

    /// Takes one byte as a `char` (same rules as `getb`).
    char getc() { return static_cast<char>(getb()); }

    /// Appends n bytes to `out`, with the result of n calls of getc() (the
    /// same failure reports), but in blocks.
    void getbytes(std::string& out, std::size_t n);

    /// The stream's name ("<memory>" or the file's path).
    const std::string& name() const { return _name; }

    /// The number of bytes that the stream says it can still deliver without
    /// blocking (exact for memory streams, a lower bound or an estimate for
    /// files), 0 when it cannot tell.
    std::size_t available() const;

    /// min(count, available()): what a reader may reserve for `count`
    /// elements read from this stream, each of which takes at least one byte.
    /// Keeps a few bytes that announce a huge count from allocating
    /// gigabytes before the end of the input is reported.
    std::size_t reserve_bound(std::size_t count) const
    {
        const std::size_t avail = available();
        return count < avail ? count : avail;
    }

protected:
    std::string _name;
    std::istream* _is;

private:
    [[noreturn]] void _reportState();
};

// The destructors of the streams are defined with the library, so that
// their vtables are emitted there, with the type information that RTTI
// gives them, also for users built without RTTI (the code generator's).

/// Input stream over a file, opened for binary input ("rb").  A file that
/// cannot be opened leaves the stream failed; the first read reports it.
class file_instream : public instream {
public:
    explicit file_instream(const std::string& path);
    file_instream(file_instream&&) noexcept = default;
    file_instream& operator=(file_instream&&) noexcept = default;
    ~file_instream() override;
};

/// Input stream over a copy of a byte string; its name is "<memory>".
class memory_instream : public instream {
public:
    explicit memory_instream(std::string bytes);
    memory_instream(memory_instream&&) noexcept = default;
    memory_instream& operator=(memory_instream&&) noexcept = default;
    ~memory_instream() override;
};

/// Output stream (not polymorphic).  Owns the standard stream it writes to
/// and deletes it when destroyed (flushing and closing a file).
class outstream {
public:
    /// Takes ownership of `os`.
    explicit outstream(std::ostream* os);

    outstream(const outstream&) = delete;
    outstream& operator=(const outstream&) = delete;
    /// Moving leaves the source without a stream; the stream is deleted once.
    outstream(outstream&& other) noexcept;
    outstream& operator=(outstream&& other) noexcept;

    ~outstream();

    /// Puts one byte with the standard stream's put.
    void putc(char c) { _os->put(c); }
    void putb(uint8_t b) { _os->put(static_cast<char>(b)); }

    /// Flushes the standard stream.
    void flush();
    /// Whether the standard stream is still good (a failed stream loses bytes).
    bool good() const;

protected:
    std::ostream* _os;
};

/// Output stream over a file, created or truncated, binary ("wb").  A file
/// that cannot be opened leaves the stream failed; later writes are lost.
class file_outstream : public outstream {
public:
    explicit file_outstream(const std::string& path);
};

/// Output stream over memory.
class memory_outstream : public outstream {
public:
    memory_outstream();
    /// A copy of all the bytes written so far.
    std::string get_pickle() const;
};

} // namespace asdl
