// context.hpp -- the code generator's state for one target.
//
// A Context is the LLVM context that owns every type, constant, metadata
// node and module of the code generator, and around it: the target row and
// ML register model, the IR builder through which every instruction is made,
// the module, cluster, function and fragment being generated with the maps
// from CFG names to them, the cluster's shared overflow block, and the
// MCGen that optimises and emits the modules.  The translation of the CFG
// (the init and codegen operations of the CFG classes) does all its work
// through it.
//
// What generated code may assume, and what it keeps true:
//  - rsp is the base of the ML frame at every instruction of a generated
//    function (calling convention 21 never moves it), so the frame slots are
//    addressed from a fresh read of rsp (stkAddr);
//  - R14 holds the heap-limit pointer at every instruction, and only the
//    runtime writes it (the collector entry returns it there; a signal
//    handler zeroes it to force the next limit test to fail).  So the limit
//    is read from R14 wherever it is used (_readLimitReg, a volatile read
//    that LLVM neither combines nor moves) and is never kept in a
//    temporary: a value copied out of R14 before a signal and copied back
//    later would lose the signal.  regState's limitPtr is bound as for
//    every hardware register but is not read; its PHI nodes are dead and
//    LLVM drops them.
//  - Every function is dso_local and nounwind, without unwind tables, and
//    refers to no external symbol: the code is copied into the ML heap and
//    must run at any address (the loader refuses an object that breaks
//    this, position-independence.hpp).

#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/LLVMContext.h"

#include "cfg.hpp"
#include "cm-registers.hpp"
#include "mc-gen.hpp"
#include "object-file.hpp"
#include "target-info.hpp"

namespace llvm {
class GlobalAlias;
class MDNode;
class Module;
}

namespace talvo::cfgcg {

class Context : public llvm::LLVMContext {
public:
    /// The extra leading arguments of a fragment kind: the hardware machine
    /// registers, then a base pointer when basePtr, then numPlaceholders
    /// undefined ML values.
    struct arg_info {
        int numHWArgs;
        bool basePtr;
        int numPlaceholders;

        /// The number of extra values: the position at which a fragment's
        /// own parameters, or a call's own arguments, start.  The register
        /// fit check and the entry bindings both count from it.
        int count() const { return numHWArgs + (basePtr ? 1 : 0) + numPlaceholders; }
    };

    /// The positions of Context::intrinsicCache.
    enum IntrinsicIndex : int {
        SAddOvfl32, SSubOvfl32, SMulOvfl32, SAddOvfl64, SSubOvfl64, SMulOvfl64,
        Ctlz32, Ctpop32, Cttz32, Ctlz64, Ctpop64, Cttz64,
        Fshl32, Fshr32, Fshl64, Fshr64,
        FMulAdd32, FAbs32, Sqrt32, CopySign32,
        FMulAdd64, FAbs64, Sqrt64, CopySign64,
        IntrinsicCount
    };

    /// A lazily made intrinsic declaration of the current module.
    struct IntrinsicEntry {
        llvm::Function* decl;
        llvm::Intrinsic::ID id;
        llvm::Type* type;
    };

    // ---- creation ----

    /// A new context for the row, owned by the caller.  The row's llvmInit
    /// functions must have run.
    static Context* create(const TargetInfo* target);
    /// A new context for the row of that name, or null when there is none.
    static Context* create(std::string_view targetName);

    explicit Context(const TargetInfo* target);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    /// Destroys the MCGen, then the LLVM context with every module in it.
    ~Context();

    // ---- module, cluster and fragment lifecycle ----

    /// A new module; the previous one stays in the LLVM context.
    void beginModule(std::string_view name, int expectedClusters);
    void completeModule() {}
    /// The optimisation pipeline on the current module, after the module
    /// verifier (checkModule): LLVM's passes are never given a broken
    /// module, on which they may crash or, in an LLVM built without
    /// assertions, do anything.
    void optimize();
    /// The current module's machine code, loaded into memory, after the
    /// module verifier (checkModule): LLVM's code generator is never given
    /// a broken module either.
    std::unique_ptr<ObjectFile> compile() const;
    /// Stops the process with the verifier's first message, "module '<name>'
    /// is broken: ...", when the current module is broken.
    void checkModule() const;
    /// Deletes the current module (not used by the system).
    void endModule();
    void beginCluster(CFG::cluster* cluster, llvm::Function* fn);
    void endCluster() {}
    void beginFrag();

    // ---- variable bindings ----

    /// Binds the name to v in varMap unless it is bound already, in which
    /// case it keeps its value; true when bound here.  Each binding made is
    /// logged, so that a walk leaving an arm of a split can take back the
    /// arm's bindings.
    bool bindVar(LambdaVar::lvar name, llvm::Value* v);
    /// The bindings made so far in the fragment, as a mark for unbindTo.
    std::size_t bindingMark() const { return varLog.size(); }
    /// Takes back every binding made since the mark.
    void unbindTo(std::size_t mark);

    // ---- functions and argument lists ----

    /// A function of convention 21 in the current module: external when
    /// isPublic, else private; nounwind and dso_local either way.
    llvm::Function* newFunction(llvm::FunctionType* type, std::string_view name, bool isPublic);
    arg_info _getArgInfo(CFG::frag_kind kind) const;
    void _addExtraParamTys(std::vector<llvm::Type*>& tys, const arg_info& info) const;
    /// The hardware registers' current values (the limit read from its
    /// register, droppably for a GOTO to an internal fragment), then the
    /// base pointer when info asks for it.
    void _addExtraArgs(std::vector<llvm::Value*>& args, const arg_info& info, bool toFragment = false);
    /// The extra parameter types of the kind, with room for n more.
    std::vector<llvm::Type*> createParamTys(CFG::frag_kind kind, int n) const;
    llvm::FunctionType* createFnTy(CFG::frag_kind kind, const std::vector<llvm::Type*>& tys) const;
    /// The extra arguments of the kind, with room for n more.
    std::vector<llvm::Value*> createArgs(CFG::frag_kind kind, int n);
    /// Binds the machine registers, the base pointer and the parameters of
    /// the cluster's first fragment to the current function's arguments.
    void setupStdEntry(CFG::attrs* attrs, CFG::frag* frag);
    /// Binds them to the entry PHI nodes of an internal fragment.
    void setupFragEntry(CFG::frag* frag, const std::vector<llvm::PHINode*>& phis);

    // ---- labels: code addresses as ML values ----

    llvm::Value* evalLabel(llvm::Function* fn);
    /// An alias for the distance from g to f.
    llvm::Constant* labelDiff(llvm::Function* f, llvm::Function* g);
    /// An alias for the distance from the current function to the block.
    llvm::Constant* blockDiff(llvm::BasicBlock* block);
    llvm::GlobalAlias* createGlobalAlias(llvm::Type* valueType, const llvm::Twine& name,
                                         llvm::Constant* aliasee);

    // ---- the ML frame and the machine registers ----

    void _initSPAccess();
    /// The ML frame address at the byte offset, from a fresh read of rsp.
    llvm::Value* stkAddr(llvm::Type* type, int offset);
    /// The heap-limit pointer, read from its register now; LLVM neither
    /// combines nor moves the read.  A droppable read is one LLVM may
    /// combine or drop, for a value that nothing reads (what a GOTO passes
    /// to an internal fragment's limit PHI).
    llvm::Value* _readLimitReg(bool droppable = false);
    llvm::Value* _loadMemReg(CMRegId reg);
    void _storeMemReg(CMRegId reg, llvm::Value* v);
    /// The current value of a machine register: a frame resident from its
    /// slot, the limit from its register, any other from regState.
    llvm::Value* getMLReg(CMRegId reg);
    /// A frame resident is stored to its slot, a hardware register rebound.
    void setMLReg(CMRegId reg, llvm::Value* v);

    // ---- allocation, collection, overflow ----

    /// Stores the descriptor and the fields at the allocation pointer and
    /// moves it past them; the result is the new object.  No limit test.
    llvm::Value* allocRecord(llvm::Value* desc, const std::vector<llvm::Value*>& fields);
    /// Calls the collector entry with the hardware registers and roots in
    /// args, rebinds the registers to its results and binds each new root
    /// name to the next root it returns.
    void callGC(const std::vector<llvm::Value*>& args, const std::vector<LambdaVar::lvar>& newRoots);
    /// The cluster's "overflow" block, made on first use; receives the
    /// current register values from the current block.
    llvm::BasicBlock* getOverflowBB();
    llvm::MDNode* overflowWeights();
    /// Branch weights p and 1000 - p.
    llvm::MDNode* branchProb(int p);

    // ---- types, conversions, integer operations, intrinsics ----

    /// Between integers and pointers only; anything else is a fatal error.
    llvm::Value* castTy(llvm::Type* srcTy, llvm::Type* dstTy, llvm::Value* v);
    /// Whether castTy converts a value of type src to dst: the same type, a
    /// pointer to an integer, or an integer or a pointer to a pointer.
    static bool castable(llvm::Type* src, llvm::Type* dst);
    llvm::Value* asPtr(llvm::Value* v);
    llvm::Value* asInt(llvm::Value* v);
    llvm::Value* asInt(unsigned bits, llvm::Value* v);
    llvm::Value* createIntToPtr(llvm::Value* v);
    llvm::Value* createPtrToInt(llvm::Value* v);
    llvm::Value* createAdd(llvm::Value* a, llvm::Value* b);
    llvm::Value* createSub(llvm::Value* a, llvm::Value* b);
    llvm::Value* createMul(llvm::Value* a, llvm::Value* b);
    llvm::Value* createSDiv(llvm::Value* a, llvm::Value* b);
    llvm::Value* createUDiv(llvm::Value* a, llvm::Value* b);
    llvm::Value* createSRem(llvm::Value* a, llvm::Value* b);
    llvm::Value* createURem(llvm::Value* a, llvm::Value* b);
    llvm::Value* createShl(llvm::Value* a, llvm::Value* b);
    llvm::Value* createAShr(llvm::Value* a, llvm::Value* b);
    llvm::Value* createLShr(llvm::Value* a, llvm::Value* b);
    llvm::Value* createOr(llvm::Value* a, llvm::Value* b);
    llvm::Value* createXor(llvm::Value* a, llvm::Value* b);
    llvm::Value* createAnd(llvm::Value* a, llvm::Value* b);
    /// LLVM's declaration of the intrinsic in the current module.
    llvm::Function* _getIntrinsic(llvm::Intrinsic::ID id, llvm::Type* type) const;
    /// The cache entry's declaration, made on its first use in the module.
    llvm::Function* intrinsic(IntrinsicIndex index);

    // ---- output for inspection ----

    /// Assembly of the current module on the standard output.
    void dumpAsm() const;
    /// Assembly in stem + ".s"; the object file in stem + ".o".
    void dumpAsm(const std::string& stem) const;
    void dumpObj(const std::string& stem) const;

    /// The module as LLVM assembly text in stem + ".ll".
    void dumpLL(const std::string& stem) const;
    void dump() const;
    /// The module verifier, messages on LLVM's debug stream; true when the
    /// module is broken.
    bool verify() const;

    // ---- members ----

    llvm::Type* voidType;
    llvm::IntegerType* i8Type;
    llvm::IntegerType* i16Type;
    llvm::IntegerType* i32Type;
    llvm::IntegerType* i64Type;
    std::array<llvm::Type*, 2> floatTypes;  ///< float, double
    llvm::IntegerType* wordIntType;
    llvm::PointerType* ptrType;
    llvm::Type* mlValueType;
    const TargetInfo* target;
    llvm::IRBuilder<> builder;
    std::unique_ptr<MCGen> mcGen;
    llvm::Module* module;  ///< owned by the LLVM context
    llvm::Function* curFn;
    CFG::cluster* curCluster;
    /// The maps never replace: a key that is present keeps its first value.
    std::unordered_map<LambdaVar::lvar, CFG::cluster*> clusterMap;  ///< by first fragment's label
    std::unordered_map<LambdaVar::lvar, CFG::frag*> fragMap;        ///< current cluster's
    std::unordered_map<LambdaVar::lvar, llvm::Value*> varMap;       ///< current fragment's
    /// The names bound in varMap, in the order bound (bindVar).
    std::vector<LambdaVar::lvar> varLog;
    llvm::FunctionType* gcFnType;
    llvm::FunctionType* overflowFnType;
    llvm::BasicBlock* overflowBlock;
    std::vector<llvm::PHINode*> overflowPhis;  ///< by hwRegs order
    CMRegs regInfo;
    CMRegState regState;
    int wordBytes;
    std::array<IntrinsicEntry, IntrinsicCount> intrinsicCache;
    llvm::Function* readRegisterFn;  ///< llvm.read_register of the word type, per module
    llvm::Function* readVolatileRegisterFn;  ///< llvm.read_volatile_register, for the limit
    llvm::MDNode* stackPointerMD;
    llvm::MDNode* limitRegMD;
};

} // namespace talvo::cfgcg
