// cfg-read.hpp -- what the generated CFG readers share beyond the pickle
// library: the boolean byte, the bound on nesting, and the check that ends
// the reading of a whole unit.
//
// Reading recurses once per level of nesting in the input (a statement
// chain of n statements is n levels), and so do deleting a tree and
// generating code for it.  The input comes from outside, so its nesting is
// bounded here: a tree that was read is never deeper than maxReadNesting,
// and everything that recurses over it stays well inside the stack.

#pragma once

#include <cstdint>
#include <cstdlib>

#include "asdl/asdl.hpp"

namespace talvo::cfgcg {

/// Most levels of nested sum and product values that one read may hold.
inline constexpr int maxReadNesting = 10000;

/// Levels of generated readers active on this thread.
inline thread_local int readNesting = 0;

/// "[asdl] nesting deeper than N levels reading from '<name>'", exit 1.
[[noreturn]] void readTooDeep(asdl::instream& is);

/// Counts one level of nesting for the life of one generated reader.
class NestingGuard {
public:
    explicit NestingGuard(asdl::instream& is)
    {
        if (++readNesting > maxReadNesting) [[unlikely]] {
            readTooDeep(is);
        }
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    ~NestingGuard() { --readNesting; }
};

/// A boolean byte: 1 is false, 2 is true, anything else an invalid tag.
inline bool readBool(asdl::instream& is)
{
    const uint8_t b = is.getb();
    if (b == 1) {
        return false;
    }
    if (b == 2) {
        return true;
    }
    is.invalidTag(b, "bool");
    std::abort();  // invalidTag does not return, but it is virtual, so nothing says so
}

/// Ends the reading of a whole pickle.  A stream reports running out only
/// when the byte after the missing one is asked for, so a pickle cut short
/// inside its last value would read with 0xFF for the missing bytes; the
/// stream must still be good here, else its failure is reported.
void checkStreamAfterRoot(asdl::instream& is);

} // namespace talvo::cfgcg
