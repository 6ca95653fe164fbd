// The operators that compute, at IR level: trapping arithmetic and its
// overflow block, the pure operations, the conversions and the tests.
// Every module is verified.

#include <cmath>
#include <regex>
#include <sstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/InlineAsm.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/PatternMatch.h"

#include "prim-fixture.hpp"
#include "run-process.h"

namespace {

using namespace talvo::cgtest;
using namespace CFG_Prim;
using talvo::cfgcg::CMRegId;
using Pred = llvm::CmpInst::Predicate;

using PrimOps = PrimTest;

// Gives an empty string for anything but a direct call of a named function. A call through a
// pointer or of inline assembly has no called function, so comparing the result with an
// intrinsic's name then fails as an ordinary mismatch instead of crashing.
std::string calleeName(const llvm::Value* v)
{
    const auto* call = llvm::dyn_cast<llvm::CallInst>(v);
    return call != nullptr && call->getCalledFunction() != nullptr ? call->getCalledFunction()->getName().str()
                                                                   : "";
}

// ---- trapping arithmetic ----

// The overflow intrinsic of the operation's size; its result goes on in
// "ok", its flag branches to the overflow block, unlikely.
TEST_F(PrimOps, OverflowTestedOperations)
{
    // One row per operation and width; the size picks the operand's type as well as the width
    // asked of the operator.
    struct Case {
        arithop op;
        int size;
        const char* intrinsic;
    };
    const Case cases[] = {
        {arithop::IADD, 32, "llvm.sadd.with.overflow.i32"}, {arithop::IADD, 64, "llvm.sadd.with.overflow.i64"},
        {arithop::ISUB, 32, "llvm.ssub.with.overflow.i32"}, {arithop::ISUB, 64, "llvm.ssub.with.overflow.i64"},
        {arithop::IMUL, 32, "llvm.smul.with.overflow.i32"}, {arithop::IMUL, 64, "llvm.smul.with.overflow.i64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intrinsic);
        // The block has to be noted before the operator runs. The operator ends it with the
        // overflow branch and leaves the builder in a new block, so afterwards the builder no
        // longer leads back to the branch.
        llvm::BasicBlock* from = cx->builder.GetInsertBlock();
        llvm::Value* x = c.size == 32 ? v(i32) : v(obj);  // an ML value is taken as an integer
        llvm::Value* r = gen<ARITH>({x, x}, c.op, c.size);
        // The intrinsic returns a pair of the wrapped result and the overflow flag. The operator's
        // value is element 0, and the branch condition checked below is element 1.
        auto* extract = llvm::cast<llvm::ExtractValueInst>(r);
        EXPECT_EQ(calleeName(extract->getAggregateOperand()), c.intrinsic);
        EXPECT_EQ(extract->getIndices()[0], 0u);
        auto* br = llvm::cast<llvm::BranchInst>(from->getTerminator());
        ASSERT_TRUE(br->isConditional());
        EXPECT_EQ(br->getSuccessor(0), cx->overflowBlock);
        // The builder must stand in the second successor, so that whatever is generated next runs
        // only when nothing overflowed.
        EXPECT_EQ(br->getSuccessor(1), cx->builder.GetInsertBlock());
        // Only the prefix is compared, because LLVM adds a suffix to a block name already used in
        // the function, and this loop makes six such blocks.
        EXPECT_EQ(br->getSuccessor(1)->getName().substr(0, 2), "ok");
        // Compares node identity: the branch has to carry the very weights node the context hands
        // out.
        EXPECT_EQ(br->getMetadata(llvm::LLVMContext::MD_prof), cx->overflowWeights());
        EXPECT_EQ(llvm::cast<llvm::ExtractValueInst>(br->getCondition())->getIndices()[0], 1u);
    }
    // One overflow block for the cluster, one incoming value per register
    // from each branching block.
    for (llvm::PHINode* phi : cx->overflowPhis) {
        // Three operations at two sizes make six branches into the block, and a phi needs exactly
        // one incoming value for each predecessor.
        EXPECT_EQ(phi->getNumIncomingValues(), 6u);
    }
    finish();
}

// A zero divisor and the minimum over -1 branch to the overflow block; the
// division itself is in "ok", where it cannot trap.
TEST_F(PrimOps, DivisionTestsWhatTheHardwareRefuses)
{
    for (arithop op : {arithop::IDIV, arithop::IREM}) {
        for (int size : {32, 64}) {
            SCOPED_TRACE(std::to_string(int(op)) + "/" + std::to_string(size));
            // Noted first for the same reason as above: the branch ends up here, the division in
            // the block that follows it.
            llvm::BasicBlock* from = cx->builder.GetInsertBlock();
            llvm::Value* x = size == 32 ? v(i32) : v(i64);
            // The same value serves as dividend and divisor, so each comparison in the pattern
            // below is matched against x.
            auto* div = llvm::dyn_cast<llvm::BinaryOperator>(gen<ARITH>({x, x}, op, size));
            ASSERT_NE(div, nullptr);
            EXPECT_EQ(div->getOpcode(), op == arithop::IDIV ? llvm::Instruction::SDiv : llvm::Instruction::SRem);
            if (op == arithop::IDIV) {
                // Asked of the quotient alone, since a remainder has no exact flag and the query
                // would fail its cast. An exact sdiv would be poison whenever the division leaves
                // a remainder.
                EXPECT_FALSE(div->isExact());
            }
            // Together with the successor check below, this ties the division to the path where
            // both tests have failed.
            EXPECT_EQ(div->getParent(), cx->builder.GetInsertBlock());
            EXPECT_EQ(div->getParent()->getName().substr(0, 2), "ok");
            auto* br = llvm::cast<llvm::BranchInst>(from->getTerminator());
            EXPECT_EQ(br->getSuccessor(0), cx->overflowBlock);
            EXPECT_EQ(br->getSuccessor(1), div->getParent());
            // zero divisor, or (minimum and -1)
            using namespace llvm::PatternMatch;
            // The matcher fills these in. It accepts any predicate and any integer constant, so
            // the checks after it pin down equality and the minimum.
            llvm::ICmpInst::Predicate zero, min, minusOne;
            const llvm::APInt* minimum = nullptr;
            // m_Or and m_And match plain bitwise instructions with their operands in the order
            // written, so a short-circuit select or a swapped condition would not match.
            ASSERT_TRUE(match(br->getCondition(),
                              m_Or(m_ICmp(zero, m_Specific(x), m_Zero()),
                                   m_And(m_ICmp(min, m_Specific(x), m_APInt(minimum)),
                                         m_ICmp(minusOne, m_Specific(x), m_AllOnes())))));
            EXPECT_EQ(zero, Pred::ICMP_EQ);
            EXPECT_EQ(min, Pred::ICMP_EQ);
            EXPECT_EQ(minusOne, Pred::ICMP_EQ);
            // The pointer is set only by a successful match, which the assertion above guarantees.
            EXPECT_TRUE(minimum->isMinSignedValue());
            // The constant must have the operand's width: at 32 bits the minimum is 0x80000000,
            // which is no minimum in a 64-bit comparison.
            EXPECT_EQ(minimum->getBitWidth(), unsigned(size));
        }
    }
    finish();
}

// A NaN or out-of-range float gives the minimum (constants fold to it).
TEST_F(PrimOps, FloatToIntSelectsTheMinimumOutOfRange)
{
    // The operand is not a constant here, so the select stays visible as an instruction; the table
    // below covers constants.
    auto* sel = llvm::dyn_cast<llvm::SelectInst>(gen<FLOAT_TO_INT>({v(f64)}, rounding_mode::TO_NEAREST, 64, 32));
    ASSERT_NE(sel, nullptr);
    // An fptosi out of range yields poison. Standing in the arm that is not chosen, it does not
    // reach the result, so the conversion can be emitted without a branch.
    EXPECT_TRUE(llvm::isa<llvm::FPToSIInst>(sel->getTrueValue()));
    EXPECT_EQ(sel->getFalseValue(), cx->builder.getInt32(0x80000000u));
    // The input, the width of the target integer and the value expected after sign extension.
    struct Case {
        double x;
        int to;
        int64_t want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows sit at the edges: 127.9 truncates to 127 and still fits 8 bits, 128.0 is the first
    // value that does not and gives -128, and -32768.0 is the 16-bit minimum itself, reached by a
    // proper conversion.
    for (Case c : {Case{nan, 64, INT64_MIN}, Case{1e30, 32, INT32_MIN}, Case{-3.7, 32, -3}, Case{127.9, 8, 127},
                   Case{128.0, 8, -128}, Case{-32768.0, 16, -32768}}) {
        SCOPED_TRACE(c.x);
        // Getting a ConstantInt shows that the range test, the conversion and the select have all
        // folded.
        auto* k = llvm::dyn_cast<llvm::ConstantInt>(
            gen<FLOAT_TO_INT>({llvm::ConstantFP::get(cx->floatTypes[1], c.x)}, rounding_mode::TO_ZERO, 64, c.to));
        ASSERT_NE(k, nullptr);
        // Sign extension makes the narrow results comparable: an 8-bit 0x80 reads as -128, not
        // 128.
        EXPECT_EQ(k->getSExtValue(), c.want);
    }
    finish();
}

// ---- pure operations ----

// What each pureop emits; the floating operations carry no fast-math
// flags.  FREM is the x87 remainder loop, never a frem (which would become
// a call of fmod).
TEST_F(PrimOps, PureArithmeticByOperation)
{
    // The last two fields select the check: an opcode for a plain instruction, a callee name for
    // an intrinsic, and neither for the inline assembly of FREM.
    struct Case {
        pureop op;
        int size;
        std::vector<LambdaVar::lvar> operands;
        unsigned opcode;        // of the instruction, or 0 for a call
        const char* intrinsic;  // the callee, for a call
    };
    using I = llvm::Instruction;
    // The shifts at 16 and 8 bits also cover operands narrower than the 32 and 64 bits used
    // elsewhere in the table.
    const Case cases[] = {
        {pureop::ADD, 64, {i64, i64}, I::Add, nullptr},     {pureop::SUB, 32, {i32, i32}, I::Sub, nullptr},
        {pureop::MUL, 64, {i64, i64}, I::Mul, nullptr},     {pureop::SDIV, 64, {i64, i64}, I::SDiv, nullptr},
        {pureop::SREM, 32, {i32, i32}, I::SRem, nullptr},   {pureop::UDIV, 64, {i64, i64}, I::UDiv, nullptr},
        {pureop::UREM, 64, {i64, i64}, I::URem, nullptr},   {pureop::SHL, 16, {i16, i16}, I::Shl, nullptr},
        {pureop::ASHR, 64, {i64, i64}, I::AShr, nullptr},   {pureop::LSHR, 8, {i8, i8}, I::LShr, nullptr},
        {pureop::OR, 64, {i64, i64}, I::Or, nullptr},       {pureop::XOR, 64, {i64, i64}, I::Xor, nullptr},
        {pureop::AND, 32, {i32, i32}, I::And, nullptr},
        {pureop::CTPOP, 32, {i32}, 0, "llvm.ctpop.i32"},     {pureop::CTPOP, 64, {i64}, 0, "llvm.ctpop.i64"},
        {pureop::CTLZ, 32, {i32}, 0, "llvm.ctlz.i32"},       {pureop::CTLZ, 64, {i64}, 0, "llvm.ctlz.i64"},
        {pureop::CTTZ, 32, {i32}, 0, "llvm.cttz.i32"},       {pureop::CTTZ, 64, {i64}, 0, "llvm.cttz.i64"},
        {pureop::FADD, 64, {f64, f64}, I::FAdd, nullptr},   {pureop::FSUB, 32, {f32, f32}, I::FSub, nullptr},
        {pureop::FMUL, 64, {f64, f64}, I::FMul, nullptr},   {pureop::FDIV, 64, {f64, f64}, I::FDiv, nullptr},
        {pureop::FREM, 64, {f64, f64}, 0, nullptr},          {pureop::FREM, 32, {f32, f32}, 0, nullptr},
        {pureop::FMA, 64, {f64, f64, f64}, 0, "llvm.fmuladd.f64"},
        {pureop::FMA, 32, {f32, f32, f32}, 0, "llvm.fmuladd.f32"},
        {pureop::FNEG, 64, {f64}, I::FNeg, nullptr},
        {pureop::FABS, 32, {f32}, 0, "llvm.fabs.f32"},       {pureop::FABS, 64, {f64}, 0, "llvm.fabs.f64"},
        {pureop::COPYSIGN, 64, {f64, f64}, 0, "llvm.copysign.f64"},
        {pureop::SQRT, 32, {f32}, 0, "llvm.sqrt.f32"},       {pureop::SQRT, 64, {f64}, 0, "llvm.sqrt.f64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.op)) + "/" + std::to_string(c.size));
        std::vector<llvm::Value*> operands;
        for (LambdaVar::lvar n : c.operands) {
            operands.push_back(v(n));
        }
        // None of the operands is a constant, so the builder cannot fold the operation and an
        // instruction must come back.
        auto* inst = llvm::dyn_cast<llvm::Instruction>(gen<PURE_ARITH>(operands, c.op, c.size));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->getType(), operands[0]->getType());
        if (c.opcode != 0) {
            EXPECT_EQ(inst->getOpcode(), c.opcode);
            // Each kind of flag may be queried only on its own class of operator, hence the chain
            // of tests. AND, OR, XOR and the integer remainders belong to none of these classes
            // and pass straight through.
            if (llvm::isa<llvm::FPMathOperator>(inst)) {
                EXPECT_FALSE(inst->getFastMathFlags().any());
            } else if (llvm::isa<llvm::OverflowingBinaryOperator>(inst)) {
                // With a no-wrap flag a wrapped sum would be poison, and the optimiser could
                // assume that it never happens. These operations are meant to wrap.
                EXPECT_FALSE(inst->hasNoSignedWrap() || inst->hasNoUnsignedWrap());
            } else if (llvm::isa<llvm::PossiblyExactOperator>(inst)) {
                // On the divisions and right shifts an exact flag would make the result poison as
                // soon as a nonzero bit or remainder is lost.
                EXPECT_FALSE(inst->isExact());
            }
            continue;
        }
        auto* call = llvm::cast<llvm::CallInst>(inst);
        if (c.intrinsic == nullptr) {
            // Inline assembly is the called operand of the call but not a function, so it has to
            // be looked up this way and not by callee name.
            auto* fprem = llvm::dyn_cast<llvm::InlineAsm>(call->getCalledOperand());
            ASSERT_NE(fprem, nullptr);
            EXPECT_NE(fprem->getAsmString().find("fprem"), std::string::npos);
            // The dividend is tied to output 0 at the top of the x87 stack and the divisor sits in
            // st(1), the places fprem reads them from. Only the prefix is compared, which leaves
            // the clobbers that may follow open.
            EXPECT_EQ(fprem->getConstraintString().substr(0, 15), "={st},0,{st(1)}");
            continue;
        }
        EXPECT_EQ(calleeName(call), c.intrinsic);
        if (c.op == pureop::CTLZ || c.op == pureop::CTTZ) {
            // A zero operand gives the bit width, not poison.
            ASSERT_EQ(call->arg_size(), 2u);
            EXPECT_EQ(call->getArgOperand(1), cx->builder.getFalse());
        } else {
            // The other intrinsics take the operands and nothing more; only the zero counts have
            // an additional flag argument.
            EXPECT_EQ(call->arg_size(), operands.size());
        }
    }
    // Searches the printed module for the instruction between spaces, so that a name merely
    // containing the letters does not count.
    EXPECT_EQ(moduleText(*cx).find(" frem "), std::string::npos);
    finish();
}

// An integer operation takes an ML value as an integer of its size.
TEST_F(PrimOps, IntegerOperationsTakeMLValuesAsIntegers)
{
    auto* add = llvm::cast<llvm::BinaryOperator>(gen<PURE_ARITH>({v(obj), v(obj2)}, pureop::ADD, 64));
    for (llvm::Value* op : add->operands()) {
        // Both operands must have been converted from pointers, since an LLVM add does not accept
        // a pointer.
        auto* p = llvm::dyn_cast<llvm::PtrToIntInst>(op);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getType(), cx->i64Type);
    }
    finish();
}

// A conversion that changes nothing hands back its operand, and the others give a value of the
// expected type, mostly checked for the opcode too.
TEST_F(PrimOps, Conversions)
{
    llvm::IRBuilder<>& b = cx->builder;
    // EXTEND leaves an ML value alone, and a value of the width it asks for.
    EXPECT_EQ(gen<EXTEND>({v(obj)}, true, 64, 32), v(obj));
    // Equality here is identity of the value: no instruction may be emitted for equal widths.
    EXPECT_EQ(gen<EXTEND>({v(i32)}, false, 32, 32), v(i32));
    EXPECT_EQ(gen<TRUNC>({v(i16)}, 16, 16), v(i16));
    struct Case {
        // The values are generated while the table is being initialised, so all the instructions
        // exist before the loop looks at any of them. An opcode of 0 leaves the kind of value
        // unchecked.
        const char* name;
        llvm::Value* value;
        unsigned opcode;
        llvm::Type* type;
    };
    using I = llvm::Instruction;
    // For the odd width of 12 the result keeps the operand's type, i8. In the float rows,
    // floatTypes[0] is the 32-bit type and floatTypes[1] the 64-bit one.
    const Case cases[] = {
        {"sext", gen<EXTEND>({v(i8)}, true, 8, 64), I::SExt, cx->i64Type},
        {"zext", gen<EXTEND>({v(i16)}, false, 16, 32), I::ZExt, cx->i32Type},
        {"EXTEND to an odd size", gen<EXTEND>({v(i8)}, true, 8, 12), 0, cx->i8Type},
        {"trunc", gen<TRUNC>({v(i64)}, 64, 16), I::Trunc, cx->i16Type},
        {"sitofp", gen<INT_TO_FLOAT>({v(i64)}, 64, 32), I::SIToFP, cx->floatTypes[0]},
        {"sitofp double", gen<INT_TO_FLOAT>({v(i32)}, 32, 64), I::SIToFP, cx->floatTypes[1]},
        {"bits", gen<FLOAT_TO_BITS>({v(f64)}, 64), I::BitCast, cx->i64Type},
        {"float", gen<BITS_TO_FLOAT>({v(i32)}, 32), I::BitCast, cx->floatTypes[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value->getType(), c.type);
        if (c.opcode != 0) {
            EXPECT_EQ(llvm::cast<llvm::Instruction>(c.value)->getOpcode(), c.opcode);
        }
    }
    (void)b;
    finish();
}

// ---- tests ----

TEST_F(PrimOps, ComparisonMaps)
{
    // Signed and unsigned predicates alternate, signed first. Equality does not depend on the
    // sign, so EQ and NE each fill both of their places.
    const Pred icmp[12] = {Pred::ICMP_SGT, Pred::ICMP_UGT, Pred::ICMP_SGE, Pred::ICMP_UGE,
                           Pred::ICMP_SLT, Pred::ICMP_ULT, Pred::ICMP_SLE, Pred::ICMP_ULE,
                           Pred::ICMP_EQ,  Pred::ICMP_EQ,  Pred::ICMP_NE,  Pred::ICMP_NE};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ICmpMap[i], icmp[i]) << i;
        // Undoes the table's index: cmpop counts from 1 with two entries each. Index 5 gives
        // cmpop(3), LT, and being odd asks for the unsigned form, ULT.
        auto* cmp = llvm::cast<llvm::ICmpInst>(gen<CMP>({v(i32), v(i32)}, cmpop(i / 2 + 1), i % 2 == 0, 32));
        EXPECT_EQ(cmp->getPredicate(), icmp[i]) << i;
    }
    // Every non-trivial predicate once: value 3 is ONE, 13 UNO.
    const Pred fcmp[14] = {Pred::FCMP_OEQ, Pred::FCMP_UNE, Pred::FCMP_ONE, Pred::FCMP_ORD, Pred::FCMP_OGT,
                           Pred::FCMP_OGE, Pred::FCMP_UGT, Pred::FCMP_UGE, Pred::FCMP_OLT, Pred::FCMP_OLE,
                           Pred::FCMP_ULT, Pred::FCMP_ULE, Pred::FCMP_UNO, Pred::FCMP_UEQ};
    // fcmpop also counts from 1 while the map starts at 0, so entry i belongs to operator i + 1;
    // the messages print the operator's number.
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(FCmpMap[i], fcmp[i]) << i + 1;
        auto* cmp = llvm::cast<llvm::FCmpInst>(gen<FCMP>({v(f64), v(f64)}, fcmpop(i + 1), 64));
        EXPECT_EQ(cmp->getPredicate(), fcmp[i]) << i + 1;
        EXPECT_FALSE(cmp->getFastMathFlags().any());
    }
    finish();
}

// Comparisons of ML values go through 64-bit integers, both for the ordinary comparison and for
// the pointer equality tests.
TEST_F(PrimOps, MLValuesCompareAsWords)
{
    // Checks both operands and passes the predicate back, so that one EXPECT_EQ per operator
    // covers the whole comparison.
    auto operandsAreWords = [&](llvm::Value* v) {
        auto* cmp = llvm::cast<llvm::ICmpInst>(v);
        for (llvm::Value* op : cmp->operands()) {
            auto* p = llvm::dyn_cast<llvm::PtrToIntInst>(op);
            EXPECT_TRUE(p != nullptr && p->getType() == cx->i64Type);
        }
        return cmp->getPredicate();
    };
    EXPECT_EQ(operandsAreWords(gen<CMP>({v(obj), v(obj2)}, cmpop::LT, true, 64)), Pred::ICMP_SLT);
    EXPECT_EQ(operandsAreWords(gen<PEQL>({v(obj), v(obj2)})), Pred::ICMP_EQ);
    EXPECT_EQ(operandsAreWords(gen<PNEQ>({v(obj), v(obj2)})), Pred::ICMP_NE);
    finish();
}

// The sign bit: true of -0.0, false of +0.0 (constants fold).
TEST_F(PrimOps, SignTest)
{
    // The sign is read by comparing the float's bits as a signed integer. A floating comparison
    // with zero would miss -0.0, which is equal to +0.0.
    auto* cmp = llvm::cast<llvm::ICmpInst>(gen<FSGN>({v(f32)}, 32));
    EXPECT_EQ(cmp->getPredicate(), Pred::ICMP_SLT);
    EXPECT_EQ(llvm::cast<llvm::BitCastInst>(cmp->getOperand(0))->getType(), cx->i32Type);
    // The bits of -0.0 are 0x8000000000000000, negative as an integer, so the test folds to true.
    EXPECT_EQ(gen<FSGN>({llvm::ConstantFP::get(cx->floatTypes[1], -0.0)}, 64), cx->builder.getTrue());
    EXPECT_EQ(gen<FSGN>({llvm::ConstantFP::get(cx->floatTypes[1], 0.0)}, 64), cx->builder.getFalse());
    finish();
}

// ---- machine code ----

// In a function of the ML convention: the remainder is the fprem loop, the
// only call is that of the raise-Overflow entry through its frame slot (at
// 8248 from a copy of rsp), and rsp never moves (the x87 operands pass
// through the spill area).
TEST_F(PrimOps, MachineCodeCallsNothingByName)
{
    llvm::Value* r = gen<PURE_ARITH>({v(f64), v(f64)}, pureop::FREM, 64);
    llvm::Value* rf = gen<PURE_ARITH>({v(f32), v(f32)}, pureop::FREM, 32);
    llvm::Value* q = gen<ARITH>({v(i64), v(i64)}, arithop::IDIV, 64);
    // The remainders have no side effects, so the optimiser would delete them if nothing used
    // their results. Converting them to integers lets them join the sum below.
    llvm::Value* n = gen<FLOAT_TO_INT>({r}, rounding_mode::TO_ZERO, 64, 64);
    llvm::Value* m = gen<FLOAT_TO_INT>({rf}, rounding_mode::TO_ZERO, 32, 64);
    std::vector<llvm::Value*> args = sameArgs();
    // Passing the sum on in the tail call keeps the quotient and both remainders live through
    // optimisation.
    args[4] = cx->createAdd(cx->createAdd(q, n), m);
    tailCall(*cx, cx->curFn, cx->curFn->getFunctionType(), args);
    // Verified before and after optimising, which tells a badly generated module from one broken
    // by the passes.
    expectVerified();
    cx->optimize();
    expectVerified();

    Outcome llc = llcAssembly(*cx);
    ASSERT_EQ(llc.status, 0) << llc.err;
    const std::regex call("^\\s*call[q]?\\s+(.*)$");
    // AT&T syntax puts the destination last, so this catches subq $8, %rsp but not movq %rsp,
    // %rax, which only copies the stack pointer.
    const std::regex movesRsp("^\\s*(sub|add|push|pop|lea)[a-z]*\\s.*%rsp\\s*$");
    int fprems = 0, calls = 0;
    std::istringstream lines(llc.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch mt;
        if (line.find("fprem") != std::string::npos) {
            ++fprems;
        }
        if (std::regex_search(line, mt, call)) {
            ++calls;
            // The whole operand has to match: an indirect call through memory at 8248 from some
            // register. A call of a symbol, such as fmod, fails here.
            EXPECT_TRUE(std::regex_match(mt[1].str(), std::regex("\\*8248\\(%r[a-z0-9]+\\)"))) << llc.out;
        }
        EXPECT_FALSE(std::regex_search(line, movesRsp)) << line << "\n" << llc.out;
    }
    // One loop for the double remainder and one for the float remainder.
    EXPECT_EQ(fprems, 2) << llc.out;
    // The division is the only operation here that can raise Overflow; the conversions to integer
    // select a value instead of branching to the overflow block.
    EXPECT_EQ(calls, 1) << llc.out;
}

} // namespace
