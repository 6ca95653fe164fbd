// codegen-test-support.hpp -- contexts for tests, and the first steps of
// the module driver, so that tests build a cluster's code by calling the
// context's operations in the order the CFG translation calls them.
//
//   ContextPtr cx = makeContext();
//   cx->beginModule("m", 1);
//   CFG::cluster* c = makeCluster({makeFrag(STANDARD_FUNCTION, 1, {...}, new CFG::RCC...)});
//   initCluster(*cx, c, true);        // the function "entry1"
//   beginClusterCode(*cx, c);         // fragment blocks and entry PHIs
//   beginFragCode(*cx, c, 0);         // insertion point and entry bindings
//   ... context operations ...
//   tailCall(*cx, callee, type, args);
//   EXPECT_FALSE(cx->verify());
//
// The bodies of the fragments are never generated, only their blocks made
// by the fragments' init.

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cfg-build.hpp"
#include "context.hpp"
#include "run-process.h"

namespace talvo::cgtest {

using cfgcg::Context;
using ContextPtr = std::unique_ptr<Context>;

/// Runs the native row's LLVM initialisers once, as the "CodeGen" library
/// does before it makes a context.
void initNativeTarget();
/// A context for the row (the native one by default), LLVM initialised.
ContextPtr makeContext(const cfgcg::TargetInfo* target = cfgcg::TargetInfo::native);

/// A fragment whose body is never generated (its statement only gets a
/// block), with parameters of ML values named by params.
CFG::frag* frag(CFG::frag_kind kind, LambdaVar::lvar label, const std::vector<LambdaVar::lvar>& params = {});
/// A fragment with parameters of any type.
CFG::frag* fragWith(CFG::frag_kind kind, LambdaVar::lvar label, std::vector<CFG::param*> params);

/// CFG::cluster::init: registers the cluster under its first fragment's
/// label and makes its function ("entry" or "fn" and the label).
llvm::Function* initCluster(Context& cx, CFG::cluster* cluster, bool isEntry);
/// What CFG::cluster::codegen does before generating its fragments:
/// beginCluster, then each fragment's init (a block for its body; entry
/// PHI nodes for an internal fragment).
void beginClusterCode(Context& cx, CFG::cluster* cluster);
/// The entry of fragment i: beginFrag, the insertion point at the end of
/// its block, then setupStdEntry (i = 0) or setupFragEntry.
void beginFragCode(Context& cx, CFG::cluster* cluster, std::size_t i);

/// A GOTO: the fragment's extra values and args as incoming values of its
/// entry PHIs, then the branch.
void gotoFrag(Context& cx, LambdaVar::lvar label, const std::vector<llvm::Value*>& args);
/// An APPLY or THROW: a tail call in convention 21 with these arguments,
/// then ret void.
void tailCall(Context& cx, llvm::Value* callee, llvm::FunctionType* type,
              const std::vector<llvm::Value*>& args);
/// The arguments of a standard call of kind: the extra ones, then args.
std::vector<llvm::Value*> stdArgs(Context& cx, CFG::frag_kind kind,
                                  const std::vector<llvm::Value*>& args);

/// The module as LLVM assembly text.
std::string moduleText(const Context& cx);
/// Calls of the intrinsic named name (such as "llvm.read_register.i64") in
/// the block, and those whose metadata names the register reg when reg is
/// given.
int countCalls(const llvm::BasicBlock& block, const std::string& name, const std::string& reg = "");
int countCalls(const llvm::Function& fn, const std::string& name, const std::string& reg = "");
/// Whether the value is a call of llvm.read_register or
/// llvm.read_volatile_register naming reg.
bool isRegisterRead(const llvm::Value* v, const std::string& reg);

/// A fresh directory for files of one test, which goes or stays with the
/// test's own (MakeScratchDir).
std::string scratchDir();

/// The current module as llc -O1 of the patched LLVM compiles it to
/// position-independent assembly (its text in out, status 0 when it did).
Outcome llcAssembly(const Context& cx);

} // namespace talvo::cgtest
