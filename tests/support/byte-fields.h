// Fields of a byte buffer (a heap image, a blast) read and written in place
// at a byte offset, in the machine's byte order, so that tests can look at
// or corrupt one field at a time.  The offset need not be aligned.  A field
// that does not lie within the buffer (an image cut short, or none at all)
// throws std::out_of_range, which ends the test with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

inline void CheckFieldBounds(const std::vector<uint8_t>& b, size_t off, size_t size)
{
    if (off > b.size() || b.size() - off < size)
        throw std::out_of_range("a field of " + std::to_string(size) + " bytes at " + std::to_string(off) +
                                " lies past the end of a buffer of " + std::to_string(b.size()));
}

template <typename T>
T Get(const std::vector<uint8_t>& b, size_t off)
{
    CheckFieldBounds(b, off, sizeof(T));
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

template <typename T>
void Set(std::vector<uint8_t>& b, size_t off, T v)
{
    CheckFieldBounds(b, off, sizeof(T));
    std::memcpy(b.data() + off, &v, sizeof v);
}
