/*
 * Compiles a pickle through llvm_codegen; the overload for a unit pickles it first and passes the
 * bytes on.
 */
#include "bench-util.h"

#include <memory>

#include "cfg-build.hpp"
#include "codegen/codegen.h"
#include "gc.h"
#include "heap.h"

namespace bench {

MLValue Generate(MLState* msp, const std::string& pickle, const char* name)
{
    if (NeedGC(msp, CCallRoomSzB)) InvokeGC(msp, 0);
    return llvm_codegen(msp, name, reinterpret_cast<const uint8_t*>(pickle.data()), pickle.size());
}

MLValue Generate(MLState* msp, CFG::comp_unit* unit, const char* name)
{
    // The temporary owner deletes the unit when this statement ends, before compilation starts.
    const std::string bytes = talvo::cfgtest::pickle(*std::unique_ptr<CFG::comp_unit>(unit));
    return Generate(msp, bytes, name);
}

}  // namespace bench
