// cfg-unit.cpp -- the module driver: a unit becomes one module, each of
// its clusters one function, each fragment one entry or chain of blocks.
//
// Order: every cluster's function is made (init) before any code is
// generated, so that labels and calls resolve to any cluster of the unit;
// inside a cluster every fragment's blocks and entry PHI nodes are made
// before the code of its first fragment, so that a GOTO finds its target's
// block and PHI nodes whatever their order.  The entry cluster comes first
// and alone has external linkage.
//
// What a unit must be and is checked here: every cluster has fragments;
// its first is entered by a call (STANDARD_FUNCTION, STANDARD_CONTINUATION
// or KNOWN_FUNCTION) and every later one is an INTERNAL_FRAGMENT, entered
// only by a GOTO from the same cluster.

#include <string>

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"

#include "cfg-codegen.hpp"
#include "cfg-gen.hpp"
#include "codegen-error.hpp"

namespace talvo::cfgcg {

CFG::cluster* clusterOf(Context* cx, LambdaVar::lvar label)
{
    auto it = cx->clusterMap.find(label);
    if (it == cx->clusterMap.end()) {
        codegenFatal("label " + llvm::Twine(label) + " in " + whereName(cx) +
                     " names no cluster of the unit");
    }
    return it->second;
}

std::string kindName(CFG::frag_kind kind)
{
    switch (kind) {
    case CFG::frag_kind::STANDARD_FUNCTION:
        return "STANDARD_FUNCTION";
    case CFG::frag_kind::STANDARD_CONTINUATION:
        return "STANDARD_CONTINUATION";
    case CFG::frag_kind::KNOWN_FUNCTION:
        return "KNOWN_FUNCTION";
    case CFG::frag_kind::INTERNAL_FRAGMENT:
        return "INTERNAL_FRAGMENT";
    }
    return std::to_string(static_cast<int>(kind));
}

std::string whereName(const Context* cx)
{
    return cx->curFn != nullptr ? cx->curFn->getName().str() : std::string("no function");
}

namespace {

// The kinds of a cluster's fragments, checked before its function is made.
void checkFragments(const CFG::cluster* c, bool isEntry)
{
    if (c->frags.empty()) {
        codegenFatal(llvm::Twine(isEntry ? "the entry cluster" : "a cluster") + " has no fragments");
    }
    const CFG::frag* f0 = c->frags[0];
    if (f0->kind == CFG::frag_kind::INTERNAL_FRAGMENT) {
        codegenFatal("cluster " + llvm::Twine(f0->label) +
                     ": its first fragment is of kind INTERNAL_FRAGMENT, which no call enters");
    }
    for (std::size_t i = 1; i < c->frags.size(); ++i) {
        const CFG::frag* f = c->frags[i];
        if (f->kind != CFG::frag_kind::INTERNAL_FRAGMENT) {
            codegenFatal("cluster " + llvm::Twine(f0->label) + ": fragment " + llvm::Twine(f->label) +
                         " is of kind " + kindName(f->kind) +
                         "; the fragments after the first are of kind INTERNAL_FRAGMENT");
        }
    }
}

std::vector<llvm::Type*> paramTypes(Context* cx, const std::vector<CFG::param*>& params)
{
    std::vector<llvm::Type*> tys;
    tys.reserve(params.size());
    for (const CFG::param* p : params) {
        tys.push_back(p->type->codegen(cx));
    }
    return tys;
}

} // namespace

} // namespace talvo::cfgcg

using talvo::cfgcg::Context;

void CFG::comp_unit::codegen(Context* cxt)
{
    cxt->beginModule(moduleName, static_cast<int>(fns.size()) + 1);
    entry->init(cxt, true);
    for (CFG::cluster* c : fns) {
        c->init(cxt, false);
    }
    entry->codegen(cxt, false);
    for (CFG::cluster* c : fns) {
        c->codegen(cxt, false);
    }
    cxt->completeModule();
}

void CFG::cluster::init(Context* cxt, bool isEntry)
{
    talvo::cfgcg::checkFragments(this, isEntry);
    CFG::frag* f0 = frags[0];
    cxt->clusterMap.try_emplace(f0->label, this);
    // createFnTy consults the current cluster's attributes.
    cxt->curCluster = this;
    llvm::FunctionType* type = cxt->createFnTy(f0->kind, talvo::cfgcg::paramTypes(cxt, f0->params));
    const std::string name = (isEntry ? "entry" : "fn") + std::to_string(f0->label);
    talvo::cfgcg::checkRegisterFit(*cxt, type, f0->kind, name, "parameters");
    function = cxt->newFunction(type, name, isEntry);
}

void CFG::cluster::codegen(Context* cxt, bool)
{
    cxt->beginCluster(this, function);
    for (CFG::frag* f : frags) {
        f->init(cxt);
    }
    for (std::size_t i = 0; i < frags.size(); ++i) {
        frags[i]->codegen(cxt, i == 0 ? this : nullptr);
    }
    cxt->endCluster();
}

void CFG::frag::init(Context* cxt)
{
    cxt->fragMap.try_emplace(label, this);
    body->init(cxt, true);
    if (kind != CFG::frag_kind::INTERNAL_FRAGMENT) {
        return;
    }
    // One PHI node per entry value: the hardware registers (and a base
    // pointer where the cluster has one), then the parameters.
    std::vector<llvm::Type*> tys =
        cxt->createParamTys(CFG::frag_kind::INTERNAL_FRAGMENT, static_cast<int>(params.size()));
    for (llvm::Type* t : talvo::cfgcg::paramTypes(cxt, params)) {
        tys.push_back(t);
    }
    cxt->builder.SetInsertPoint(body->block);
    entryPhis.reserve(tys.size());
    for (llvm::Type* t : tys) {
        entryPhis.push_back(cxt->builder.CreatePHI(t, 0));
    }
}

void CFG::frag::codegen(Context* cxt, CFG::cluster* cl)
{
    cxt->beginFrag();
    cxt->builder.SetInsertPoint(body->block);
    if (cl != nullptr) {
        cxt->setupStdEntry(cl->attrs, this);
    } else {
        cxt->setupFragEntry(this, entryPhis);
    }
    body->codegen(cxt);
}
