// The operators that touch the heap and the machine registers, at IR
// level: allocation at the allocation pointer, loads, stores with their
// store-list cells, the handler and var registers, and the heap-limit test.
// Every module is verified.

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"

#include "prim-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace CFG_Prim;
using talvo::cfgcg::CMRegId;

using PrimHeap = PrimTest;

// ---- allocation ----

TEST_F(PrimHeap, RecordStoresItsDescriptorAndFields)
{
    llvm::Value* ap = reg(CMRegId::allocPtr);
    llvm::Value* r = gen<RECORD>({v(obj), v(i64), v(obj2)}, asdl::integer(~0ull), false);
    std::vector<llvm::StoreInst*> s = stores();
    ASSERT_EQ(s.size(), 4u);
    // The largest descriptor, unsigned.
    EXPECT_EQ(s[0]->getValueOperand(), llvm::ConstantInt::get(cx->i64Type, ~0ull));
    EXPECT_EQ(s[0]->getPointerOperand(), ap);
    EXPECT_EQ(s[1]->getValueOperand(), v(obj));
    EXPECT_TRUE(llvm::isa<llvm::IntToPtrInst>(s[2]->getValueOperand()));  // the raw field as a word
    EXPECT_EQ(offsetFrom(r, ap), 8);
    EXPECT_EQ(offsetFrom(reg(CMRegId::allocPtr), ap), 32);

    // SPECIAL's descriptor is computed: its operand, as a word.
    llvm::Value* ap2 = reg(CMRegId::allocPtr);
    gen<SPECIAL>({v(obj2), v(obj)});
    llvm::StoreInst* d = stores()[4];
    EXPECT_EQ(d->getPointerOperand(), ap2);
    auto* desc = llvm::dyn_cast<llvm::PtrToIntInst>(d->getValueOperand());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getOperand(0), v(obj2));
    EXPECT_EQ(offsetFrom(reg(CMRegId::allocPtr), ap2), 16);
    finish();
}

// Fields at multiples of their own sizes, stored with their own alignment
// (an ML value with a word's); the allocation pointer goes past whole words.
TEST_F(PrimHeap, RawRecordFieldsAndAlignment)
{
    llvm::Value* ap = reg(CMRegId::allocPtr);
    std::vector<raw_ty*> fields = {new raw_ty(numkind::INT, 8), new raw_ty(numkind::INT, 32),
                                   new raw_ty(numkind::INT, 16), new raw_ty(numkind::FLT, 64),
                                   new raw_ty(numkind::INT, 64), new raw_ty(numkind::FLT, 32)};
    llvm::Value* r = gen<RAW_RECORD>({v(i8), v(i32), v(i16), v(f64), v(obj), v(f32)}, asdl::integer(0x3012), 8,
                                     fields);
    struct Want {
        llvm::Value* value;
        int64_t offset;  // from the object
        uint64_t align;
    };
    const Want want[] = {{v(i8), 0, 1}, {v(i32), 4, 4}, {v(i16), 8, 2}, {v(f64), 16, 8}, {v(obj), 24, 8},
                         {v(f32), 32, 4}};
    std::vector<llvm::StoreInst*> s = stores();
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0]->getPointerOperand(), ap);
    EXPECT_EQ(s[0]->getAlign().value(), 8u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i + 1]->getValueOperand(), want[i].value);
        EXPECT_EQ(s[i + 1]->getAlign().value(), want[i].align);
        EXPECT_EQ(offsetFrom(s[i + 1]->getPointerOperand(), ap), 8 + want[i].offset);
    }
    EXPECT_EQ(offsetFrom(r, ap), 8);
    EXPECT_EQ(offsetFrom(reg(CMRegId::allocPtr), ap), 8 + 40);
    finish();
}

TEST_F(PrimHeap, RawAllocAlignsOnlyWithADescriptor)
{
    llvm::Value* ap = reg(CMRegId::allocPtr);
    llvm::Value* r = gen<RAW_ALLOC>({}, std::optional<asdl::integer>(asdl::integer(0x1296)), 32, 20);
    std::vector<llvm::StoreInst*> s = stores();
    ASSERT_EQ(s.size(), 1u);
    // The descriptor, as a pointer, at ap | 24.
    EXPECT_EQ(s[0]->getValueOperand(),
              llvm::ConstantExpr::getIntToPtr(llvm::ConstantInt::get(cx->i64Type, 0x1296), cx->ptrType));
    auto* moved = llvm::dyn_cast<llvm::IntToPtrInst>(s[0]->getPointerOperand());
    ASSERT_NE(moved, nullptr);
    auto* orOp = llvm::dyn_cast<llvm::BinaryOperator>(moved->getOperand(0));
    ASSERT_NE(orOp, nullptr);
    EXPECT_EQ(orOp->getOpcode(), llvm::Instruction::Or);
    EXPECT_EQ(orOp->getOperand(1), llvm::ConstantInt::get(cx->i64Type, 24));
    EXPECT_EQ(offsetFrom(r, moved), 8);
    // 20 bytes take 24.
    EXPECT_EQ(offsetFrom(reg(CMRegId::allocPtr), moved), 32);

    // Without a descriptor: no store, no alignment, the length in words.
    llvm::Value* ap2 = reg(CMRegId::allocPtr);
    r = gen<RAW_ALLOC>({}, std::optional<asdl::integer>(), 32, 1);
    EXPECT_EQ(stores().size(), 1u);
    EXPECT_EQ(offsetFrom(r, ap2), 8);
    EXPECT_EQ(offsetFrom(reg(CMRegId::allocPtr), ap2), 16);
    EXPECT_NE(ap, ap2);
    finish();
}

// ---- loads ----

TEST_F(PrimHeap, Loads)
{
    struct Case {
        const char* name;
        llvm::Value* load;
        llvm::Type* type;
        uint64_t align;
        llvm::Type* stepType;  // of the address's getelementptr, null for none
    };
    const Case cases[] = {
        {"DEREF", gen<DEREF>({v(obj)}), cx->ptrType, 8, nullptr},
        {"SUBSCRIPT", gen<SUBSCRIPT>({v(obj), v(obj2)}), cx->ptrType, 8, cx->ptrType},
        {"PURE_SUBSCRIPT", gen<PURE_SUBSCRIPT>({v(obj), v(i64)}), cx->ptrType, 8, cx->ptrType},
        {"RAW_SUBSCRIPT", gen<RAW_SUBSCRIPT>({v(obj), v(i64)}, numkind::INT, 16), cx->i16Type, 2, cx->i16Type},
        {"PURE_RAW_SUBSCRIPT", gen<PURE_RAW_SUBSCRIPT>({v(obj), v(i32)}, numkind::FLT, 32), cx->floatTypes[0], 4,
         cx->floatTypes[0]},
        {"RAW_LOAD", gen<RAW_LOAD>({v(obj), v(i64)}, numkind::FLT, 64), cx->floatTypes[1], 8, cx->i8Type},
        {"RAW_LOAD of 8 bits", gen<RAW_LOAD>({v(obj), v(i64)}, numkind::INT, 8), cx->i8Type, 1, cx->i8Type},
        {"RAW_SELECT", gen<RAW_SELECT>({v(obj)}, numkind::INT, 32, -4), cx->i32Type, 4, cx->i8Type},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* load = llvm::dyn_cast<llvm::LoadInst>(c.load);
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->getType(), c.type);
        EXPECT_EQ(load->getAlign().value(), c.align);
        EXPECT_FALSE(load->isVolatile());
        EXPECT_FALSE(load->hasMetadata());
        auto* gep = llvm::dyn_cast<llvm::GetElementPtrInst>(load->getPointerOperand());
        if (c.stepType == nullptr) {
            EXPECT_EQ(load->getPointerOperand(), v(obj));
            continue;
        }
        ASSERT_NE(gep, nullptr);
        EXPECT_TRUE(gep->isInBounds());
        EXPECT_EQ(gep->getPointerOperand(), v(obj));
        EXPECT_EQ(gep->getSourceElementType(), c.stepType);
    }
    // SUBSCRIPT takes an ML value's index as a word; the raw operators take
    // theirs as they come; RAW_SELECT's offset is a word constant.
    auto index = [](llvm::Value* load) {
        return llvm::cast<llvm::GetElementPtrInst>(llvm::cast<llvm::LoadInst>(load)->getPointerOperand())
            ->getOperand(1);
    };
    EXPECT_TRUE(llvm::isa<llvm::PtrToIntInst>(index(cases[1].load)));
    EXPECT_EQ(index(cases[4].load), v(i32));
    EXPECT_EQ(index(cases[7].load), llvm::ConstantInt::getSigned(cx->i64Type, -4));
    finish();
}

// On x86_64 the handler and var registers live in frame slots.
TEST_F(PrimHeap, HandlerAndVarRegistersAreFrameSlots)
{
    auto slotOf = [&](llvm::Value* addr) {
        auto* p = llvm::cast<llvm::IntToPtrInst>(addr);
        auto* add = llvm::cast<llvm::BinaryOperator>(p->getOperand(0));
        EXPECT_TRUE(isRegisterRead(add->getOperand(0), "rsp"));
        return llvm::cast<llvm::ConstantInt>(add->getOperand(1))->getSExtValue();
    };
    auto* h = llvm::cast<llvm::LoadInst>(gen<GET_HDLR>({}));
    auto* var = llvm::cast<llvm::LoadInst>(gen<GET_VAR>({}));
    EXPECT_EQ(h->getName(), "exnPtr");
    EXPECT_EQ(slotOf(h->getPointerOperand()), 8224);
    EXPECT_EQ(var->getName(), "varPtr");
    EXPECT_EQ(slotOf(var->getPointerOperand()), 8232);

    gen<SET_HDLR>({v(obj)});
    gen<SET_VAR>({v(obj2)});
    std::vector<llvm::StoreInst*> s = stores();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->getValueOperand(), v(obj));
    EXPECT_EQ(slotOf(s[0]->getPointerOperand()), 8224);
    EXPECT_EQ(s[1]->getValueOperand(), v(obj2));
    EXPECT_EQ(slotOf(s[1]->getPointerOperand()), 8232);
    finish();
}

// ---- stores and the store list ----

// UPDATE and ASSIGN put the cell {slot, previous store list} at the
// allocation pointer, make it the store list and move past it, then store;
// the unboxed stores leave both registers alone.
TEST_F(PrimHeap, BoxedStoresAddAStoreListCell)
{
    struct Case {
        const char* name;
        std::function<void()> emit;
        bool boxed;
        int64_t slotOffset;  // from obj
    };
    const Case cases[] = {
        {"UPDATE", [&] { gen<UPDATE>({v(obj), cx->builder.getInt64(3), v(obj2)}); }, true, 24},
        {"ASSIGN", [&] { gen<ASSIGN>({v(obj), v(obj2)}); }, true, 0},
        {"UNBOXED_UPDATE", [&] { gen<UNBOXED_UPDATE>({v(obj), cx->builder.getInt64(3), v(i64)}); }, false, 24},
        {"UNBOXED_ASSIGN", [&] { gen<UNBOXED_ASSIGN>({v(obj), v(obj2)}); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llvm::Value* ap = reg(CMRegId::allocPtr);
        llvm::Value* sp = reg(CMRegId::storePtr);
        const std::size_t before = stores().size();
        c.emit();
        std::vector<llvm::StoreInst*> s = stores();
        s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(before));
        llvm::StoreInst* last = s.back();
        EXPECT_EQ(offsetFrom(last->getPointerOperand(), v(obj)), c.slotOffset);
        EXPECT_EQ(last->getAlign().value(), 8u);
        if (!c.boxed) {
            EXPECT_EQ(s.size(), 1u);
            EXPECT_EQ(reg(CMRegId::allocPtr), ap);
            EXPECT_EQ(reg(CMRegId::storePtr), sp);
            continue;
        }
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[0]->getPointerOperand(), ap);
        EXPECT_EQ(offsetFrom(s[0]->getValueOperand(), v(obj)), c.slotOffset);
        EXPECT_EQ(offsetFrom(s[1]->getPointerOperand(), ap), 8);
        EXPECT_EQ(s[1]->getValueOperand(), sp);
        EXPECT_EQ(reg(CMRegId::storePtr), ap);
        EXPECT_EQ(offsetFrom(reg(CMRegId::allocPtr), ap), 16);
        EXPECT_EQ(last->getValueOperand(), v(obj2));
    }
    // UNBOXED_ASSIGN stores the word of its value.
    EXPECT_TRUE(llvm::isa<llvm::PtrToIntInst>(stores().back()->getValueOperand()));
    finish();
}

TEST_F(PrimHeap, RawStoresKeepTheFieldsAlignment)
{
    gen<RAW_UPDATE>({v(obj), v(i64), v(i8)}, numkind::INT, 8);
    gen<RAW_UPDATE>({v(obj), v(i32), v(obj2)}, numkind::INT, 64);
    gen<RAW_UPDATE>({v(obj), v(i64), v(f32)}, numkind::FLT, 32);
    gen<RAW_STORE>({v(obj), v(i64), v(i16)}, numkind::INT, 16);
    gen<RAW_STORE>({v(obj), v(i64), v(f64)}, numkind::INT, 64);
    struct Want {
        llvm::Value* value;
        uint64_t align;
        llvm::Type* step;
    };
    const Want want[] = {{v(i8), 1, cx->i8Type}, {v(obj2), 8, cx->i64Type}, {v(f32), 4, cx->floatTypes[0]},
                         {v(i16), 2, cx->i8Type}, {v(f64), 8, cx->i8Type}};
    std::vector<llvm::StoreInst*> s = stores();
    ASSERT_EQ(s.size(), 5u);
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i]->getValueOperand(), want[i].value);
        EXPECT_EQ(s[i]->getAlign().value(), want[i].align);
        EXPECT_EQ(llvm::cast<llvm::GetElementPtrInst>(s[i]->getPointerOperand())->getSourceElementType(),
                  want[i].step);
    }
    finish();
}

// ---- the heap-limit test ----

// Up to the slack the allocation pointer itself is compared; beyond it,
// the pointer plus the excess.  The limit is R14 as it is at the test.
TEST_F(PrimHeap, LimitComparesWithR14)
{
    llvm::Value* ap = reg(CMRegId::allocPtr);
    struct Case {
        unsigned amount;
        int64_t excess;
    };
    for (Case c : {Case{0, 0}, Case{8192, 0}, Case{8193, 1}, Case{100000, 100000 - 8192}}) {
        SCOPED_TRACE(c.amount);
        auto* cmp = llvm::dyn_cast<llvm::ICmpInst>(gen<LIMIT>({}, c.amount));
        ASSERT_NE(cmp, nullptr);
        EXPECT_EQ(cmp->getPredicate(), llvm::CmpInst::ICMP_UGT);
        llvm::Value* p = cmp->getOperand(0);
        if (c.excess != 0) {
            auto* add = llvm::cast<llvm::BinaryOperator>(p);
            EXPECT_EQ(add->getOpcode(), llvm::Instruction::Add);
            EXPECT_EQ(add->getOperand(1), cx->builder.getInt64(static_cast<uint64_t>(c.excess)));
            p = add->getOperand(0);
        }
        EXPECT_EQ(llvm::cast<llvm::PtrToIntInst>(p)->getOperand(0), ap);
        auto* limit = llvm::cast<llvm::IntToPtrInst>(llvm::cast<llvm::PtrToIntInst>(cmp->getOperand(1))->getOperand(0));
        EXPECT_TRUE(isRegisterRead(limit->getOperand(0), "r14"));
        EXPECT_EQ(llvm::cast<llvm::CallInst>(limit->getOperand(0))->getCalledFunction()->getName(),
                  "llvm.read_volatile_register.i64");
    }
    finish();
}

} // namespace
