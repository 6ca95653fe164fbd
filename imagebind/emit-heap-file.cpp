// The LLVM module of an embedded heap image, and its emission for the host.
// The module holds one constant and no code, so the target machine emits it
// as built; its data layout gives the symbol the platform's name mangling.
#include "emit-heap-file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "llvm/ADT/ArrayRef.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/Triple.h"

#include "output-file.h"

extern "C" {
void LLVMInitializeX86TargetInfo();
void LLVMInitializeX86Target();
void LLVMInitializeX86TargetMC();
void LLVMInitializeX86AsmPrinter();
}

namespace talvo {
namespace {

void initX86()
{
    LLVMInitializeX86TargetInfo();
    LLVMInitializeX86Target();
    LLVMInitializeX86TargetMC();
    LLVMInitializeX86AsmPrinter();
}

// The host's target machine, or null after printing why there is none.
std::unique_ptr<llvm::TargetMachine> hostTargetMachine()
{
    std::string triple = llvm::Triple::normalize(llvm::sys::getDefaultTargetTriple());
    std::string err;
    const llvm::Target* target = llvm::TargetRegistry::lookupTarget(triple, err);
    if (target == nullptr) {
        std::cerr << "[FATAL ERROR] unable to find target for '" << triple << "'\n"
                  << "    [" << err << "]\n";
        return nullptr;
    }
    std::unique_ptr<llvm::TargetMachine> tm(target->createTargetMachine(
        triple, "generic", "", llvm::TargetOptions(), llvm::Reloc::PIC_, std::nullopt,
        llvm::CodeGenOptLevel::Less, false));
    if (!tm)
        std::cerr << "[FATAL ERROR] unable to create target machine\n";
    return tm;
}

// Adds to module the constant talvo_heap_image = { i64 2n+1, [n x i8] image }
// of a fresh unnamed structure type.
void addImageGlobal(llvm::Module& module, const std::vector<char>& image)
{
    llvm::LLVMContext& cx = module.getContext();
    uint64_t n = image.size();
    llvm::IntegerType* i8 = llvm::IntegerType::get(cx, 8);
    llvm::IntegerType* i64 = llvm::IntegerType::get(cx, 64);
    llvm::ArrayType* bytesTy = llvm::ArrayType::get(i8, n);
    llvm::StructType* imageTy = llvm::StructType::create(cx, {i64, bytesTy});

    llvm::ArrayRef<uint8_t> bytes(reinterpret_cast<const uint8_t*>(image.data()), n);
    llvm::Constant* init = llvm::ConstantStruct::get(
        imageTy, {llvm::ConstantInt::get(i64, (n << 1) | 1),
                  llvm::ConstantDataArray::get(cx, bytes)});
    new llvm::GlobalVariable(module, imageTy, true, llvm::GlobalValue::ExternalLinkage, init,
                             "talvo_heap_image");
}

// True after printing why the passes could not be added.
bool emitMachineFile(llvm::raw_pwrite_stream& out, std::string_view outFile,
                     llvm::Module& module, llvm::TargetMachine& tm,
                     llvm::CodeGenFileType fileType)
{
    // The assembly printer writes through a stream of its own over out,
    // which it flushes when the pass manager goes: before out is committed.
    llvm::legacy::PassManager passes;
    if (tm.addPassesToEmitFile(passes, out, nullptr, fileType, true)) {
        std::cerr << "[FATAL ERROR] unable to add pass to generate '" << outFile << "'\n";
        return true;
    }
    passes.run(module);
    return false;
}

#if defined(TALVO_INJECT_ERROR)
// Only in the tests' build of imagebind, called while the output is written
// but not yet in place: an error of the kind that the environment variable
// TALVO_INJECTED_ERROR names.  "bad-alloc" is LLVM's report of an
// allocation that failed, "new" an allocation by new that fails,
// "stack-overflow" a recursion without end, anything else (or none) LLVM's
// fatal error.
volatile bool gStopRecursion = false;

// Each frame holds a page of its own, and the sum keeps every call a call.
[[gnu::noinline]] int overflowStack(int depth)
{
    volatile char page[4096];
    page[0] = char(depth);
    if (gStopRecursion)
        return 0;
    return overflowStack(depth + 1) + page[0];
}

[[noreturn]] void injectError(std::string_view outFile)
{
    const char* named = std::getenv("TALVO_INJECTED_ERROR");
    std::string_view kind = named ? named : "";
    std::string where = "injected before '" + std::string(outFile) + "' is put in place";
    if (kind == "stack-overflow")
        gStopRecursion = overflowStack(0) != 0;
    if (kind == "bad-alloc")
        llvm::report_bad_alloc_error(("bad alloc " + where).c_str());
    if (kind == "new") {
        // Stored, so that the compiler cannot drop the call.
        static void* volatile sink;
        sink = ::operator new(size_t(1) << 62);
    }
    llvm::report_fatal_error(llvm::Twine("fatal error ") + where, false);
}
#endif

// True after printing why the output could not be written; an output that
// is replaced is then as it was before.
bool writeOutput(std::string_view outFile, llvm::Module& module, llvm::TargetMachine& tm,
                 Output kind)
{
    bool text = kind == Output::LLVMAsmFile;
    std::unique_ptr<OutputFile> out =
        OutputFile::open(outFile, text ? llvm::sys::fs::OF_Text : llvm::sys::fs::OF_None);
    if (!out)
        return true;
    if (text) {
        module.print(out->stream(), nullptr);
    } else {
        // The object writer seeks back to patch the header it wrote first;
        // assembly, like text, is written in order.
        bool object = kind == Output::ObjFile;
        if (emitMachineFile(object ? out->seekableStream() : out->stream(), outFile, module, tm,
                            object ? llvm::CodeGenFileType::ObjectFile
                                   : llvm::CodeGenFileType::AssemblyFile))
            return true;
    }
#if defined(TALVO_INJECT_ERROR)
    injectError(outFile);
#endif
    return out->commit();
}

}  // namespace

bool emitHeapFile(std::string_view outFile, const std::vector<char>& image, Output kind,
                  std::string_view srcName)
{
    initX86();
    llvm::LLVMContext cx;
    std::unique_ptr<llvm::TargetMachine> tm = hostTargetMachine();
    if (!tm)
        return true;

    llvm::Module module(srcName.empty() ? "heap-image" : srcName, cx);
    module.setTargetTriple(tm->getTargetTriple().getTriple());
    module.setDataLayout(tm->createDataLayout());
    addImageGlobal(module, image);

    return writeOutput(outFile, module, *tm, kind);
}

}  // namespace talvo
