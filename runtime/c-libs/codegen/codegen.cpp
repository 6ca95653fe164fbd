// The code generator's C entries and its context.
//
// llvm_codegen's result is one raw object of total bytes, and a byte
// vector over it:
//
//   [0, codeSz)              the loaded image (code, read-only and
//                            read-write data), relocated
//   [codeSz, padded)         zeros up to a whole word
//   [padded, total)          the code-object tag: the n bytes of the
//                            source name, area - n - 1 zero bytes, then
//                            the byte area / w
//
// with w the word size, area the smallest multiple of w that holds n + 2
// bytes, and total = padded + area.  The image refers to nothing outside
// itself and addresses its own parts PC-relatively, so the copy runs at
// the address it gets in the heap.
#include "codegen.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "llvm/Support/ErrorHandling.h"

#include "asdl/asdl-stream.hpp"
#include "cfg.hpp"
#include "context.hpp"
#include "target-info.hpp"

#include "cfun-values.h"
#include "gc.h"
#include "heap-alloc.h"
#include "ml-alloc.h"

using talvo::cfgcg::Context;
using talvo::cfgcg::ObjectFile;
using talvo::cfgcg::TargetInfo;

Context* gContext = nullptr;

namespace {

// LLVM's registration of a target runs once per process, before the first
// context of the target is made.
void InitTarget(const TargetInfo* target)
{
    if (target->llvmReady) return;
    for (TargetInfo::LLVMInitFn init : target->llvmInit) init();
    target->llvmReady = true;
}

Context* CurrentContext()
{
    if (gContext == nullptr) {
        InitTarget(TargetInfo::native);
        gContext = Context::create(TargetInfo::native);
        if (gContext == nullptr) llvm::report_fatal_error("initialization failure", /*gen_crash_diag=*/true);
    }
    return gContext;
}

// The unit's machine code, loaded into memory.  The CFG tree lives only
// for the translation; the module stays in the context.
std::unique_ptr<ObjectFile> Compile(Context* cx, const uint8_t* pickle, size_t len)
{
    // The stream keeps its own copy, so the heap may move afterwards.
    asdl::memory_instream is(std::string(reinterpret_cast<const char*>(pickle), len));
    std::unique_ptr<CFG::comp_unit> unit(CFG::comp_unit::read(is));
    if (unit == nullptr) llvm::report_fatal_error("unable to unpickle code", /*gen_crash_diag=*/true);
    unit->codegen(cx);
    cx->optimize();
    std::unique_ptr<ObjectFile> obj = cx->compile();
    unit.reset();
    if (obj == nullptr) llvm::report_fatal_error("unable to get code object", /*gen_crash_diag=*/true);
    return obj;
}

// A tag's last byte counts its words, so a tag has at most 255 of them;
// a longer name is cut to what fits with its zero byte.
constexpr size_t CodeTagMaxWords = 255;

// The sizes of the result (above).
struct CodeLayout {
    size_t codeSz;
    size_t padded;
    size_t nameLen;
    size_t area;
    size_t total;
};

CodeLayout LayOut(size_t codeSz, size_t nameLen, size_t w)
{
    CodeLayout l;
    l.codeSz = codeSz;
    l.padded = (codeSz + w - 1) / w * w;
    l.nameLen = std::min(nameLen, CodeTagMaxWords * w - 2);
    l.area = (l.nameLen + w + 1) / w * w;
    l.total = l.padded + l.area;
    return l;
}

}  // namespace

MLValue llvm_codegen(MLState* msp, const char* src, const uint8_t* pickle, size_t len)
{
    Context* cx = CurrentContext();
    std::unique_ptr<ObjectFile> obj = Compile(cx, pickle, len);
    const size_t w = size_t(cx->wordBytes);
    const CodeLayout l = LayOut(obj->size(), strlen(src), w);

    // Room first, with the name as the one heap value still needed, so
    // that ML_AllocRaw does not collect.
    MLValue name = PtrToML(src);
    if (int k = StringArenaNeedsGC(msp, l.total + 12); k > 0)
        InvokeGCWithRoots(msp, k - 1, &name, nullptr);
    uint8_t* raw = PtrOf<uint8_t>(ML_AllocRaw(msp, (l.total + 7) / 8));

    memcpy(raw, obj->data(), l.codeSz);
    memset(raw + l.codeSz, 0, l.padded - l.codeSz);
    memcpy(raw + l.padded, PtrOf<const char>(name), l.nameLen);
    memset(raw + l.padded + l.nameLen, 0, l.area - l.nameLen - 1);
    raw[l.total - 1] = uint8_t(l.area / w);

    // Six words at the allocation pointer, within the room of a C call.
    MLValue code = AllocSeqHeader(msp, DescString, reinterpret_cast<const Word*>(raw), l.total);
    return MakeTuple(msp, {code, 0});
}

MLValue llvm_listTargets(MLState* msp)
{
    std::vector<std::string> names = TargetInfo::targetNames();
    MLValue list = MLNil;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        MLValue s = MakeCString(msp, it->c_str(), &list);
        list = MakeCons(msp, s, list);
    }
    return list;
}

MLValue llvm_setTarget(const char* name)
{
    const TargetInfo* target = name != nullptr ? TargetInfo::infoForTarget(name) : TargetInfo::native;
    if (target == nullptr) return MLTrue;
    if (gContext != nullptr && gContext->target == target) return MLFalse;
    // The old context goes with every module in it.
    delete gContext;
    gContext = nullptr;
    InitTarget(target);
    gContext = Context::create(target);
    return BoolToML(gContext == nullptr);
}
