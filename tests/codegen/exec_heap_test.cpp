// Generated code and the collector: allocation behind heap-limit tests
// whose failure calls the collector with the live values as roots, which
// come back moved; and stores into older objects, which the store list
// shows to the next minor collection.  The heap checker passes afterwards.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "exec-build.hpp"
#include "exec-fixture.hpp"
#include "gc.h"
#include "heap-check.h"
#include "heap.h"
#include "ml-state.h"
#include "ml-values.h"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cgtest::exec;

using ExecHeap = ExecTest;

int generationOf(MLValue v)
{
    return AidGen(AddrToAid(v));
}

// A ref and an array of `slots` units in generation oldGen: a minor
// collection copies them into generation 1; every second major one
// promotes them.
void makeOld(MLState* msp, int oldGen, MLValue& ref, MLValue& array, int slots)
{
    ref = MkRef(msp, MLUnit);
    array = MkArray(msp, std::vector<MLValue>(static_cast<std::size_t>(slots), MLUnit));
    InvokeGCWithRoots(msp, 0, &ref, &array, nullptr);
    for (int major = 0; major < 4 && generationOf(ref) < oldGen; ++major) {
        InvokeGCWithRoots(msp, 1, &ref, &array, nullptr);
    }
    ASSERT_EQ(generationOf(ref), oldGen);
    ASSERT_EQ(generationOf(SeqData(array)), oldGen);
}

// n -> [0, 1, ..., n-1], built from the end one cell at a time by a loop
// of two fragments: the head 2 returns the list at 0, or tests the limit
// for a cell and, when it fails, calls the collector with the loop's six
// values as roots; the cons fragment 3 then allocates the cell and jumps
// back.  In an allocation space of 128 KiB the list outgrows it many
// times over.
TEST_F(ExecHeap, AListBuiltBehindLimitTestsSurvivesTheCollections)
{
    const StdNames n = stdNames(11);
    auto loop = [](lvar first) {
        return std::vector<Param>{{first, Param::Label}, {first + 1}, {first + 2}, {first + 3},
                                  {first + 4, Param::Tagged}, {first + 5}};
    };
    CFG::stm* entry = jump(2, {v(n.cont), v(14), v(15), v(16), v(n.arg), mlUnit()});
    // head: cont 21, callee-saves 22-24, i 25, list 26; the moved values 31-36
    CFG::stm* head = ifCmp(cmpop::LE, v(25), tag(0), ret(21, {22, 23, 24}, v(26)),
                           limitCheck(24, {21, 22, 23, 24, 25, 26}, 31, 3));
    // cons: cont 41, callee-saves 42-44, i 45, list 46
    CFG::stm* cons = let(pureOp(pureop::SUB, v(45), num(2)), 47, new CFG::TAGt(),
                         record({v(47), v(46)}, 48, jump(2, {v(41), v(42), v(43), v(44), v(47), v(48)})));
    MLValue code = load({stdFunction(1, n, entry), internal(2, loop(21), head), internal(3, loop(41), cons)},
                        {}, MinAllocSzB);

    constexpr int64_t count = 200000;
    const int32_t minorBefore = heap->heap()->numMinorGCs;
    const int32_t majorBefore = heap->heap()->gen[0]->numGCs;
    std::vector<MLValue> list = GetList(call(code, MkInt(count)));
    ASSERT_EQ(list.size(), static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        ASSERT_EQ(list[static_cast<std::size_t>(i)], MkInt(i)) << i;
    }
    const int64_t cellsPerSpace = int64_t(MinAllocSzB - AllocSlopSzB) / 24;
    EXPECT_GE(heap->heap()->numMinorGCs - minorBefore, count / cellsPerSpace);
    EXPECT_GT(heap->heap()->gen[0]->numGCs, majorBefore);
    EXPECT_EQ(CheckHeap(msp()), "");
}

// (ref, array data) of generation 1 or 2 -> after assigning a new record
// y1 to the ref, updating word 1 of the array with a new record y2 and
// word 2 with an integer, then a collection: (ref's word, array's word 1,
// y1 and y2 as they were, disguised, ref, array data), read after the
// collection.  Nothing but the store list leads the minor collection from
// the old objects to y1 and y2, which it copies into generation 1 and
// whose new addresses it writes into the old objects.  The old addresses
// cross the collection in a record that takes the link's place among the
// roots: nothing but the roots and the registers survives a collection.
TEST_F(ExecHeap, UpdatesAndAssignsReachTheMinorCollectionByTheStoreList)
{
    using namespace CFG_Prim;
    const StdNames n = stdNames(11);
    CFG::stm* afterGC = record({look(new DEREF(), {sel(0, v(37))}), look(new SUBSCRIPT(), {sel(1, v(37)), num(1)}),
                                sel(0, v(31)), sel(1, v(31)), sel(0, v(37)), sel(1, v(37))},
                               38, ret(33, {34, 35, 36}, v(38)));
    CFG::stm* collect =
        record({pureOp(pureop::OR, v(21), num(1)), pureOp(pureop::OR, v(22), num(1))}, 23,
               new CFG::CALLGC({v(23), v(12), v(13), v(14), v(15), v(16), v(17)}, {31, 32, 33, 34, 35, 36, 37},
                               afterGC));
    CFG::stm* body = record(
        {tag(111), tag(222), tag(333)}, 21,
        set(new ASSIGN(), {sel(0, v(n.arg)), v(21)},
            record({tag(444), tag(555), tag(666)}, 22,
                   set(new UPDATE(), {sel(1, v(n.arg)), num(1), v(22)},
                       set(new UNBOXED_UPDATE(), {sel(1, v(n.arg)), num(2), tag(777)}, collect)))));
    MLValue code = load({stdFunction(1, n, body)});

    for (int oldGen : {1, 2}) {
        SCOPED_TRACE(oldGen);
        MLValue ref;
        MLValue array;
        makeOld(msp(), oldGen, ref, array, 3);

        std::vector<MLValue> f = GetFields(call(code, MkTuple(msp(), {ref, SeqData(array)})));
        ASSERT_EQ(f.size(), 6u);
        EXPECT_NE(f[0], Raw(f[2])) << "the ref kept y1's old address";
        EXPECT_NE(f[1], Raw(f[3])) << "the array kept y2's old address";
        EXPECT_EQ(generationOf(f[0]), 1);
        EXPECT_EQ(generationOf(f[1]), 1);
        EXPECT_EQ(GetFields(f[0]), (std::vector<MLValue>{MkInt(111), MkInt(222), MkInt(333)}));
        EXPECT_EQ(GetFields(f[1]), (std::vector<MLValue>{MkInt(444), MkInt(555), MkInt(666)}));
        EXPECT_EQ(RecSel(f[4], 0), f[0]);
        EXPECT_EQ(RecSel(f[5], 1), f[1]);
        EXPECT_EQ(RecSel(f[5], 2), MkInt(777));
        EXPECT_EQ(msp()->storePtr, MLUnit);
        EXPECT_EQ(CheckHeap(msp()), "");
    }
}

// (n, array data) -> the array data, after n updates of its word i mod 61
// with a new record {i} for i from n down to 1, each behind a limit test
// for the record and its store-list cell.  The loop's store-list pointer
// goes from fragment to fragment in its register and through the
// collector calls; each minor collection finds the old array's slots on
// the list and keeps the records that they hold.
TEST_F(ExecHeap, ALoopOfUpdatesIntoAnOldArrayKeepsWhatItStores)
{
    constexpr int slots = 61;
    const StdNames n = stdNames(11);
    auto loop = [](lvar first) {
        return std::vector<Param>{{first, Param::Label}, {first + 1}, {first + 2}, {first + 3},
                                  {first + 4, Param::Tagged}, {first + 5}};
    };
    CFG::stm* entry = jump(2, {v(n.cont), v(14), v(15), v(16), sel(0, v(n.arg)), sel(1, v(n.arg))});
    // head: cont 21, callee-saves 22-24, i 25, array 26; the moved values 31-36
    CFG::stm* head = ifCmp(cmpop::LE, v(25), tag(0), ret(21, {22, 23, 24}, v(26)),
                           limitCheck(32, {21, 22, 23, 24, 25, 26}, 31, 3));
    // update: cont 41, callee-saves 42-44, i 45, array 46
    CFG::exp* slot = pureOp(pureop::UREM, pureOp(pureop::ASHR, v(45), num(1)), num(slots));
    CFG::stm* update = record(
        {v(45)}, 47,
        set(new CFG_Prim::UPDATE(), {v(46), slot, v(47)},
            jump(2, {v(41), v(42), v(43), v(44), pureOp(pureop::SUB, v(45), num(2)), v(46)})));
    MLValue code = load({stdFunction(1, n, entry), internal(2, loop(21), head), internal(3, loop(41), update)},
                        {}, MinAllocSzB);

    constexpr int64_t count = 50000;
    for (int oldGen : {1, 2}) {
        SCOPED_TRACE(oldGen);
        MLValue ref;
        MLValue array;
        makeOld(msp(), oldGen, ref, array, slots);
        const int32_t minorBefore = heap->heap()->numMinorGCs;
        MLValue data = call(code, MkTuple(msp(), {MkInt(count), SeqData(array)}));
        EXPECT_GT(heap->heap()->numMinorGCs - minorBefore, 10);
        for (int j = 0; j < slots; ++j) {
            // the last update of slot j was by the least i of its class
            EXPECT_EQ(GetFields(RecSel(data, static_cast<std::size_t>(j))),
                      std::vector<MLValue>{MkInt(j == 0 ? slots : j)})
                << j;
        }
        EXPECT_EQ(CheckHeap(msp()), "");
    }
}

} // namespace
