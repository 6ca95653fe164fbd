// objfile-stream.cpp -- the in-memory object file.

#include "objfile-stream.hpp"

#include <algorithm>

#include "codegen-error.hpp"

namespace talvo::cfgcg {

// Unbuffered, so that each write goes straight to write_impl and bytes.size() is the true
// position.
ObjfileStream::ObjfileStream() : llvm::raw_pwrite_stream(/*Unbuffered=*/true) {}

ObjfileStream::~ObjfileStream() = default;

void ObjfileStream::write_impl(const char* ptr, size_t size)
{
    bytes.insert(bytes.end(), ptr, ptr + size);
}

uint64_t ObjfileStream::current_pos() const
{
    return bytes.size();
}

void ObjfileStream::pwrite_impl(const char* ptr, size_t size, uint64_t offset)
{
    // Written as a subtraction so that the sum cannot overflow. With 100 bytes written, 4 bytes at
    // offset 96 pass and 5 stop.
    if (offset > bytes.size() || size > bytes.size() - offset) {
        codegenFatal("object writer patched bytes past the " + llvm::Twine(bytes.size()) + " it wrote");
    }
    std::copy(ptr, ptr + size, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace talvo::cfgcg
