// cfg-test-util.hpp -- reading CFG values from hex-written bytes, with the
// count of bytes the reader took.

#pragma once

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "asdl/asdl.hpp"
#include "cfg-build.hpp"

namespace cfgtest_util {

/// "05 02 00" -> the three bytes.
inline std::string hexBytes(std::string_view hex)
{
    std::string out;
    std::istringstream in{std::string(hex)};
    std::string b;
    while (in >> b) {
        out.push_back(static_cast<char>(std::stoul(b, nullptr, 16)));
    }
    return out;
}

/// A stream over `bytes` named "<memory>", like asdl::memory_instream, that
/// also tells how many bytes have been taken.
class CountingStream {
public:
    explicit CountingStream(const std::string& bytes)
        : _ss(new std::istringstream(bytes, std::ios_base::in | std::ios_base::binary)),
          _is("<memory>", _ss)
    {
    }
    asdl::instream& stream() { return _is; }
    /// Bytes taken so far; only meaningful while the stream is good.
    std::size_t consumed() const { return static_cast<std::size_t>(_ss->tellg()); }

private:
    std::istringstream* _ss;  // owned by _is
    asdl::instream _is;
};

/// Reads one T (a sum or product type) from `bytes` and reports its
/// printout, the bytes taken and the bytes that the test writer writes for
/// the value read.
struct ReadBack {
    std::string printout;
    std::size_t consumed;
    std::string rewritten;
};

template <typename T>
ReadBack readBack(const std::string& bytes)
{
    CountingStream s(bytes);
    std::unique_ptr<T> v(T::read(s.stream()));
    return {talvo::cfgtest::show(*v), s.consumed(), talvo::cfgtest::pickleOf(*v)};
}

/// Reads one T and throws it away: for the tests that expect the reader to
/// end the process.
template <typename T>
void readOnly(const std::string& bytes)
{
    asdl::memory_instream is(bytes);
    delete T::read(is);
}

/// A regular expression that matches exactly `text` (POSIX extended).
inline std::string exactly(std::string_view text)
{
    std::string re = "^";
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            re.push_back('\\');
        }
        re.push_back(c);
    }
    return re + "$";
}

} // namespace cfgtest_util
