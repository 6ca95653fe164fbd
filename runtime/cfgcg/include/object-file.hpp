// object-file.hpp -- an emitted object, loaded and relocated in memory.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mem-manager.hpp"

namespace talvo::cfgcg {

class ObjfileStream;

/// The loaded image of one module: code, read-only and read-write data, as
/// one run of bytes that runs at any address once copied (mem-manager.hpp).
/// It lives until its owner has copied it into the ML heap.
class ObjectFile {
public:
    /// Loads the object that the stream holds.  An object that cannot be
    /// opened, that is not position-independent, or that the linker
    /// refuses stops the process.
    explicit ObjectFile(const ObjfileStream& stream);
    ObjectFile(const ObjectFile&) = delete;
    ObjectFile& operator=(const ObjectFile&) = delete;

    /// The image's byte count, a multiple of 8.
    size_t size() const { return memManager->size(); }
    /// The image's first byte, page-aligned.
    const uint8_t* data() const { return memManager->base; }

    std::unique_ptr<MemManager> memManager;  ///< holds the image
};

} // namespace talvo::cfgcg
