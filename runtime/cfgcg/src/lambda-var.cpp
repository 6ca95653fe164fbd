// lambda-var.cpp -- the encoding of lambda variables.
//
// First byte: bits 7-5 = n, the number of bytes that follow (0 to 7); bits
// 4-0 = the top five bits of the value.  The n bytes carry the rest, most
// significant first, so the forms hold 5, 13, ..., 61 bits.  Longer forms
// than needed are accepted.

#include "lambda-var.hpp"

namespace LambdaVar {

lvar read_lvar(asdl::instream& is)
{
    const unsigned b = is.getb();
    // at most 61 bits: the value never reaches the sign bit
    unsigned long long v = b & 0x1F;
    for (unsigned n = b >> 5; n > 0; --n) {
        v = (v << 8) | is.getb();
    }
    return static_cast<lvar>(v);
}

std::vector<lvar> read_lvar_seq(asdl::instream& is)
{
    const uint32_t n = asdl::read_uint(is);
    std::vector<lvar> seq;
    seq.reserve(is.reserve_bound(n));
    for (uint32_t i = 0; i < n; ++i) {
        seq.push_back(read_lvar(is));
    }
    return seq;
}

} // namespace LambdaVar
