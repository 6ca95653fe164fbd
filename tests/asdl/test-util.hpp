// Helpers shared by the asdl tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "asdl/asdl.hpp"

namespace asdl_test {

inline std::string bytes(std::initializer_list<int> bs)
{
    std::string s;
    for (int b : bs) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

inline std::string hex(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        if (!h.empty()) {
            h.push_back(' ');
        }
        h.push_back(digits[c >> 4]);
        h.push_back(digits[c & 15]);
    }
    return h;
}

// The boolean reader that the generated readers use.
inline bool read_bool(asdl::instream& is)
{
    const uint8_t b = is.getb();
    if (b == 1) {
        return false;
    }
    if (b == 2) {
        return true;
    }
    is.invalidTag(b, "bool");
    std::abort(); // not reached
}

} // namespace asdl_test
