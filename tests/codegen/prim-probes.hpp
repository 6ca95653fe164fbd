// prim-probes.hpp -- running the code of single operators on values,
// through the in-memory loader, a code object and the real glue.
//
// A probe is one cluster, a standard ML function whose body is one
// operator's translation.  Its argument is a tuple of boxed words: operand
// i is loaded from the word of field i as the probe's operand type i (an
// i32 or a float from the word's low bytes).  It throws to its
// continuation the pair
//
//   (raw {result as a word, allocation-pointer advance, object offset}, obj)
//
// where the raw object's words are the operator's result zero-extended to
// 64 bits (an i1 as 0 or 1, a float's bits, an address), the bytes the
// allocation pointer moved, and, for a result that is an address, its
// distance from the allocation pointer before the operator; obj is the
// result itself for a probe that keeps its object (an object with a
// descriptor, which the run loop's closing collection copies), unit
// otherwise.  The allocation pointer may first be moved to a given
// distance above a multiple of 16, for layouts that depend on it.  An operator that branches to the overflow block raises
// Overflow instead, which the probe's caller catches.
//
// load() puts every probe into one module behind an entry cluster that
// throws the record of the probes' code addresses, compiles it with the
// context, copies the loaded image into a code object of the heap and runs
// the entry once; each run is then an application of a probe's address as
// a closure.  The code object stays a root of the collector while the
// probes live (c-root.hpp).

#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "c-root.hpp"
#include "codegen-test-support.hpp"
#include "ml-base.h"

struct TestHeap;

namespace talvo::cgtest {

struct ProbeOptions {
    /// The probe gives its result as its object.
    bool keepsObject = false;
    /// 0 to 15: the allocation pointer is first moved up to this much above
    /// a multiple of 16; negative: left as it comes.
    int allocPhase = -1;
};

class Probes {
public:
    using Options = ProbeOptions;
    using Operator = std::function<llvm::Value*(Context&, const std::vector<llvm::Value*>&)>;

    Probes();
    ~Probes();
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    /// Adds the probe `name` of the operator over operands of these types.
    void add(const std::string& name, const std::vector<llvm::Type*>& operandTypes, const Operator& op,
             Options options = {});
    /// Compiles and loads every probe added.
    void load();

    /// What one application gives.
    struct Result {
        uint64_t value;
        bool overflowed;   ///< Overflow was raised
        int64_t advance;   ///< bytes the allocation pointer moved
        int64_t offset;    ///< of an address result from the allocation pointer before
        MLValue object;    ///< the result of a probe that keeps its object, else unit
    };
    Result run(const std::string& name, const std::vector<uint64_t>& operands) const;

    Context& cx() { return *context; }

private:
    ContextPtr context;
    std::unique_ptr<TestHeap> heap;
    std::vector<std::unique_ptr<CFG::cluster>> clusters;  // the entry first
    std::map<std::string, std::size_t> index;             // probe name -> position in the entry's record
    std::unique_ptr<CRootVar> codeObject;                 // once loaded
    std::vector<MLValue> codeAddresses;                   // in the code object
    std::FILE* quiet;                                     // DebugF while a probe runs
};

/// The bits of a float or double in a probe's word, and back.
uint64_t bitsOf(float f);
uint64_t bitsOf(double d);
float floatOf(uint64_t bits);
double doubleOf(uint64_t bits);

} // namespace talvo::cgtest
