// object-file.cpp -- loading an emitted object with LLVM's run-time linker.

#include "object-file.hpp"

#include "llvm/ExecutionEngine/RuntimeDyld.h"
#include "llvm/Object/ObjectFile.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MemoryBuffer.h"

#include "codegen-error.hpp"
#include "objfile-stream.hpp"
#include "position-independence.hpp"
#include "symbol-resolver.hpp"

namespace talvo::cfgcg {

ObjectFile::ObjectFile(const ObjfileStream& stream) : memManager(std::make_unique<MemManager>())
{
    const llvm::MemoryBufferRef buffer(llvm::StringRef(stream.bytes.data(), stream.bytes.size()),
                                       "object-file memory");
    llvm::Expected<std::unique_ptr<llvm::object::ObjectFile>> obj =
        llvm::object::ObjectFile::createObjectFile(buffer);
    if (!obj) {
        codegenFatal("unable to open the emitted object: " + llvm::toString(obj.takeError()));
    }
    checkPositionIndependent(**obj);

    // The linker relocates against the buffer's addresses; what it makes
    // of distances between the image's parts holds wherever the image goes.
    SymbolResolver resolver;
    llvm::RuntimeDyld linker(*memManager, resolver);
    linker.loadObject(**obj);
    linker.finalizeWithMemoryManagerLocking();
    if (linker.hasError()) {
        llvm::report_fatal_error("RuntimeDyld failed: " + linker.getErrorString(), /*gen_crash_diag=*/false);
    }
}

} // namespace talvo::cfgcg
