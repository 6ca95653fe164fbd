// objfile-stream.hpp -- the in-memory file into which MCGen::emitMC writes
// the object file of a module.

#pragma once

#include <cstdint>
#include <vector>

#include "llvm/Support/raw_ostream.h"

namespace talvo::cfgcg {

/// An unbuffered output stream over a growable byte vector: every write
/// reaches bytes at once, so the object writer's patches (pwrite) always
/// find the bytes they overwrite.
class ObjfileStream : public llvm::raw_pwrite_stream {
public:
    ObjfileStream();
    ~ObjfileStream() override;

    std::vector<char> bytes;  ///< the emitted object

private:
    void write_impl(const char* ptr, size_t size) override;
    uint64_t current_pos() const override;
    /// Overwrites bytes already written; the object writer patches nothing
    /// past the end.
    void pwrite_impl(const char* ptr, size_t size, uint64_t offset) override;
};

} // namespace talvo::cfgcg
