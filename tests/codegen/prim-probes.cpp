// prim-probes.cpp -- single operators compiled into ML functions and run
// through the glue.

#include "prim-probes.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "llvm/IR/Constants.h"
#include "llvm/IR/Module.h"

#include "ml-exceptions.h"
#include "ml-globals.h"
#include "messages.h"
#include "ml-harness.h"
#include "ml-values.h"
#include "object-file.hpp"
#include "run-ml.h"
#include "test-heap.h"

namespace talvo::cgtest {

using cfgcg::CMRegId;
using Kind = CFG::frag_kind;

namespace {

// The standard function's parameters: link, closure, continuation, three
// callee-saves, argument.
const std::vector<LambdaVar::lvar> kStdParams = {11, 12, 13, 14, 15, 16, 17};

// The caller owns the cluster returned; add() and the constructor hand it straight to the clusters
// list.
CFG::cluster* newCluster(LambdaVar::lvar label)
{
    return cfgtest::makeCluster({frag(Kind::STANDARD_FUNCTION, label, kStdParams)});
}

// Throws v to the standard function's continuation.
void throwToContinuation(Context& cx, llvm::Value* v)
{
    llvm::Value* k = cx.varMap.at(13);
    // Five arguments: the continuation itself, which is also the callee, the three callee-saves
    // passed on unchanged, and v.
    llvm::FunctionType* contTy = cx.createFnTy(Kind::STANDARD_CONTINUATION,
                                               std::vector<llvm::Type*>(5, cx.mlValueType));
    tailCall(cx, k, contTy,
             stdArgs(cx, Kind::STANDARD_CONTINUATION,
                     {k, cx.varMap.at(14), cx.varMap.at(15), cx.varMap.at(16), v}));
}

// The result as a 64-bit word: integers zero-extended, floats by their bits.
llvm::Value* asWord(Context& cx, llvm::Value* v)
{
    // An operator run only for its effect gives no value, and its word reads as 0.
    if (v == nullptr) {
        return cx.builder.getInt64(0);
    }
    llvm::Type* t = v->getType();
    if (t->isPointerTy()) {
        return cx.createPtrToInt(v);
    }
    if (t->isFloatingPointTy()) {
        // The cast goes to an integer of the float's own width, so the extension below clears the
        // upper half of a 32-bit float: 1.0f becomes 0x3f800000.
        v = cx.builder.CreateBitCast(v, llvm::IntegerType::get(cx, t->getPrimitiveSizeInBits().getFixedValue()));
    }
    return cx.builder.CreateZExt(v, cx.i64Type);
}

// The field count starts at bit 7, so this is 256 + 2 = 258; load() builds its record's descriptor
// the same way.
constexpr uint64_t kPairDesc = (2 << 7) | 2;           // a record of 2 fields
constexpr uint64_t kRawOutDesc = (3 << 7) | (4 << 2) | 2;  // 3 raw words

} // namespace

// Cluster 0 is the entry. It is declared here, but its body waits for load(), because it refers to
// every probe.
Probes::Probes() : context(makeContext()), heap(std::make_unique<TestHeap>()), quiet(std::fopen("/dev/null", "w"))
{
    if (quiet == nullptr) {
        throw std::runtime_error("cannot open /dev/null");
    }
    context->beginModule("probes", 0);
    clusters.emplace_back(newCluster(1));
    initCluster(*context, clusters[0].get(), /*isEntry=*/true);
}

Probes::~Probes()
{
    std::fclose(quiet);
}

// Builds a function that unpacks its operands from a record of boxes, runs op on them and throws a
// pair: a raw record of result word, allocation advance and address offset, then an ML value.
// Calls must come before load(), which compiles the module.
void Probes::add(const std::string& name, const std::vector<llvm::Type*>& operandTypes, const Operator& op,
                 Options options)
{
    Context& cx = *context;
    llvm::IRBuilder<>& b = cx.builder;
    CFG::cluster* c = newCluster(100 + static_cast<LambdaVar::lvar>(clusters.size()));
    clusters.emplace_back(c);
    // The position without the entry: the first probe makes the list two long and gets index 0,
    // its place in codeAddresses. A repeated name finds the later probe.
    index[name] = clusters.size() - 2;
    initCluster(cx, c, false);
    beginClusterCode(cx, c);
    beginFragCode(cx, c, 0);

    llvm::Value* arg = cx.varMap.at(17);
    std::vector<llvm::Value*> operands;
    // Field i points to a box holding a 64-bit word; a narrower operand type loads just the low
    // bytes of it.
    for (unsigned i = 0; i < operandTypes.size(); ++i) {
        llvm::Value* box = b.CreateAlignedLoad(cx.mlValueType, b.CreateConstInBoundsGEP1_32(cx.mlValueType, arg, i),
                                               llvm::Align(8));
        operands.push_back(b.CreateLoad(operandTypes[i], box));
    }
    // Fixes the allocation pointer's position modulo 16 before op runs. With phase 8, an address
    // ending in 0x28 rounds up to 0x30 and becomes 0x38. A negative phase leaves the pointer
    // alone.
    if (options.allocPhase >= 0) {
        llvm::Value* up = cx.createAnd(cx.createAdd(cx.regState[CMRegId::allocPtr], b.getInt64(15)), b.getInt64(~15ull));
        cx.regState[CMRegId::allocPtr] = cx.asPtr(cx.createAdd(up, b.getInt64(uint64_t(options.allocPhase))));
    }
    llvm::Value* ap0 = cx.asInt(cx.regState[CMRegId::allocPtr]);
    llvm::Value* result = op(cx, operands);
    // Taken before the result records are allocated, so that it counts op's own allocation and
    // neither theirs nor the alignment step.
    llvm::Value* advance = cx.createSub(cx.regState[CMRegId::allocPtr], ap0);
    const bool isAddress = result != nullptr && result->getType()->isPointerTy();
    llvm::Value* offset = isAddress ? cx.createSub(result, ap0) : b.getInt64(0);
    llvm::Value* raw = cx.allocRecord(b.getInt64(kRawOutDesc), {asWord(cx, result), advance, offset});
    llvm::Value* obj = options.keepsObject ? result : cx.asPtr(b.getInt64(1));
    throwToContinuation(cx, cx.allocRecord(b.getInt64(kPairDesc), {raw, obj}));
}

void Probes::load()
{
    Context& cx = *context;
    CFG::cluster* entry = clusters[0].get();
    beginClusterCode(cx, entry);
    beginFragCode(cx, entry, 0);
    std::vector<llvm::Value*> labels;
    // The labels go in cluster order, which makes field i of the entry's record the probe with
    // index i.
    for (std::size_t i = 1; i < clusters.size(); ++i) {
        labels.push_back(cx.evalLabel(clusters[i]->function));
    }
    const uint64_t desc = (uint64_t(labels.size()) << 7) | 2;
    throwToContinuation(cx, cx.allocRecord(cx.builder.getInt64(desc), labels));
    if (cx.verify()) {
        throw std::runtime_error("broken probe module:\n" + moduleText(cx));
    }
    cx.optimize();

    MLState* msp = heap->msp;
    codeObject = std::make_unique<CRootVar>();
    // A reference into the root, so the assignment below stores the code object where the root
    // holds it.
    MLValue& code = codeObject->value;
    {
        std::unique_ptr<cfgcg::ObjectFile> obj = cx.compile();
        code = MkCodeObject(msp, obj->data(), obj->size(), "<probes>");
    }
    codeAddresses = GetFields(ApplyMLFn(msp, MkClosure(msp, code), MLUnit, false));
    if (codeAddresses.size() != clusters.size() - 1) {
        throw std::runtime_error("the entry gave the wrong number of probes");
    }
}

// Needs load() first, and one word per operand type given to add(), in the same order. Overflow is
// an ordinary outcome, reported with raised set; another exception or an unknown name throws.
Probes::Result Probes::run(const std::string& name, const std::vector<uint64_t>& operands) const
{
    auto at = index.find(name);
    if (at == index.end()) {
        throw std::runtime_error("no probe " + name);
    }
    MLState* msp = heap->msp;
    std::vector<MLValue> boxes;
    for (uint64_t w : operands) {
        boxes.push_back(MkWord(msp, w));
    }
    // A probe without operands reads no field of its argument, so unit will do.
    MLValue arg = boxes.empty() ? MLUnit : MkTuple(msp, boxes);
    // The run loop traces each raise of Overflow on DebugF; thousands of
    // them would bury the tests' own output.
    FILE* debug = DebugF;
    DebugF = quiet;
    Caught c = ReadCaught(ApplyVia(msp, ml_catch, MkClosure(msp, codeAddresses[at->second]), arg));
    DebugF = debug;
    if (c.raised) {
        if (RecSel(c.value, ExnId) != StaticValue(_Overflow_id0)) {
            throw std::runtime_error("probe " + name + " raised an exception other than Overflow");
        }
        return {0, true, 0, 0, MLUnit};
    }
    std::vector<MLValue> pair = GetFields(c.value);
    // The order is that of the raw record built in add(): word, advance, offset.
    const uint64_t* raw = reinterpret_cast<const uint64_t*>(pair.at(0));
    return {raw[0], false, static_cast<int64_t>(raw[1]), static_cast<int64_t>(raw[2]), pair.at(1)};
}

// The upper 32 bits are zero, matching the word that asWord makes of a float result.
uint64_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t bitsOf(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

float floatOf(uint64_t bits)
{
    const uint32_t u = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

double doubleOf(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace talvo::cgtest
