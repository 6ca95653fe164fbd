// exec-fixture.hpp -- units translated by the module driver, optimised,
// compiled and loaded, then run from code objects of a fresh heap through
// the real glue and run loop.
//
//   MLValue code = load({stdFunction(1, n, stdReturn(n, var(n.arg)))});
//   EXPECT_EQ(call(code, MkInt(7)), MkInt(7));
//
// The entry cluster's function stands at the image's start, so the code
// object's address is its code.  The loaded image is freed once copied:
// what runs is only the copy in the heap (copyImage() makes another, at
// another address).  The code objects stay roots of the collector for the
// test (c-root.hpp).

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "c-root.hpp"
#include "ml-base.h"
#include "ml-harness.h"
#include "test-heap.h"
#include "unit-fixture.hpp"

namespace talvo::cgtest {

class ExecTest : public UnitTest {
protected:
    /// Compiles the unit and copies its image into a code object of a new
    /// heap whose allocation space has allocSzB bytes (the default for 0);
    /// the code address of the entry.
    MLValue load(CFG::comp_unit* u, uint64_t allocSzB = 0);
    /// The same for a unit of one entry cluster of these fragments and the
    /// other clusters.
    MLValue load(std::vector<CFG::frag*> entryFrags, std::vector<CFG::cluster*> others = {},
                 uint64_t allocSzB = 0);
    /// Another code object holding the image.
    MLValue copyImage();

    /// The closure {code} applied to arg; what it passed to its continuation.
    MLValue call(MLValue code, MLValue arg);
    /// The closure applied to arg under a handler that catches what it
    /// raises, whatever registers it changed before.
    Caught callCatching(MLValue closure, MLValue arg);
    /// The fields of the record that the entry gives when applied to unit,
    /// for a unit whose entry hands out the code addresses of its clusters.
    std::vector<MLValue> entryRecord(MLValue code);

    MLState* msp() const { return heap->msp; }

    std::unique_ptr<TestHeap> heap;
    std::unique_ptr<CRootVar> codeObjects;  ///< the list of the code objects made
    std::vector<uint8_t> image;             ///< the loaded image, as copied
    std::size_t readOnlyBytes = 0;          ///< of the image's read-only part
};

} // namespace talvo::cgtest
