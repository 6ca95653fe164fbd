// cfg-read.cpp -- failure reports of the generated CFG readers.

#include "cfg-read.hpp"

#include <cstdlib>
#include <iostream>

namespace talvo::cfgcg {

namespace {

// asdl::instream keeps its standard stream to itself and offers no query of
// its state, which only the end of a whole unit needs.  A pointer to the
// protected member, formed in a derived class, reaches it without changing
// the stream class; no object of this class is ever made.
struct StreamState : asdl::instream {
    static std::ios_base::iostate of(const asdl::instream& is)
    {
        const std::istream* s = is.*(&StreamState::_is);
        return s != nullptr ? s->rdstate() : std::ios_base::badbit;
    }
};

} // namespace

void readTooDeep(asdl::instream& is)
{
    std::cerr << "[asdl] nesting deeper than " << maxReadNesting << " levels reading from '"
              << is.name() << "'\n"
              << std::flush;
    std::exit(1);
}

void checkStreamAfterRoot(asdl::instream& is)
{
    const std::ios_base::iostate state = StreamState::of(is);
    if (state != std::ios_base::goodbit) {
        is.invalidIOState(state);
    }
}

} // namespace talvo::cfgcg
