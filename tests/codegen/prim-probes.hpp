// prim-probes.hpp -- running the code of single operators on values.
//
// A probe is a C-callable function made in a module of its own context
// whose body is one operator's translation:
//
//   void probe(const uint64_t* in, uint64_t* out, void* allocPtr)
//
// It loads operand i from in[i] as the probe's operand type i (an i32 or a
// float from the slot's low bytes), binds the allocation pointer to
// allocPtr, runs the operator and stores its result at out[0] (an i1 as 0
// or 1, anything narrower than 64 bits in the slot's low bytes) and the
// allocation pointer after it at out[2].  A path that branches to the
// overflow block stores 1 at out[1] instead of a result: a probe has no ML
// frame, so its overflow block only says that it was reached.
//
// load() optimises the module with the context's pipeline, emits it with
// the context's target machine, links it into a shared object that may
// refer to no symbol outside itself, and loads it.  The execution through
// the ML glue replaces only this way of loading.

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codegen-test-support.hpp"

namespace talvo::cgtest {

class Probes {
public:
    using Operator = std::function<llvm::Value*(Context&, const std::vector<llvm::Value*>&)>;
    using Fn = void (*)(const uint64_t* in, uint64_t* out, void* allocPtr);

    Probes();
    ~Probes();
    Probes(const Probes&) = delete;
    Probes& operator=(const Probes&) = delete;

    /// Adds the probe `name` of the operator over operands of these types.
    void add(const std::string& name, const std::vector<llvm::Type*>& operandTypes, const Operator& op);
    /// Compiles and loads every probe added; throws std::runtime_error with
    /// the tools' messages when that fails.
    void load();
    Fn get(const std::string& name) const;

    /// What one call gives.
    struct Result {
        uint64_t value;
        bool overflowed;
        uintptr_t allocPtr;
    };
    Result run(const std::string& name, const std::vector<uint64_t>& in, void* allocPtr = nullptr) const;

    Context& cx() { return *context; }

private:
    ContextPtr context;
    std::string dir;
    void* handle = nullptr;
};

/// The bits of a float or double in a probe's slot, and back.
uint64_t bitsOf(float f);
uint64_t bitsOf(double d);
float floatOf(uint64_t bits);
double doubleOf(uint64_t bits);

} // namespace talvo::cgtest
