// position-independence.hpp -- whether an emitted object still runs after
// its loaded image is moved.
//
// The loaded image is copied into the ML heap, and the image reader may
// move a code object again: the image must hold no absolute address and
// refer to nothing outside itself.  On ELF x86_64 that holds when every
// relocation of a loaded section is PC-relative (R_X86_64_PC32,
// R_X86_64_PLT32 or R_X86_64_PC64) against a symbol that the object
// defines; a PLT32 call of such a symbol goes straight to it, without a
// stub.

#pragma once

namespace llvm::object {
class ObjectFile;
}

namespace talvo::cfgcg {

/// Stops the process, naming the relocation's type, its symbol and its
/// section, at the first relocation that breaks the rule above.
void checkPositionIndependent(const llvm::object::ObjectFile& obj);

} // namespace talvo::cfgcg
