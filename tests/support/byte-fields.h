// Fields of a byte buffer (a heap image, a blast) read and written in place
// at a byte offset, in the machine's byte order, so that tests can look at
// or corrupt one field at a time.  The offset need not be aligned; the
// caller keeps off + sizeof(T) within the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

template <typename T>
T Get(const std::vector<uint8_t>& b, size_t off)
{
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

template <typename T>
void Set(std::vector<uint8_t>& b, size_t off, T v)
{
    std::memcpy(b.data() + off, &v, sizeof v);
}
