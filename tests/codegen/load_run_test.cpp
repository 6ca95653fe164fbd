// Loaded code run through the real glue and run loop, from code objects in
// the ML heap: the image runs wherever it is copied, entered at its first
// byte.

#include <vector>

#include <gtest/gtest.h>

#include "emit-fixture.hpp"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "run-ml.h"
#include "test-heap.h"

namespace {

using namespace talvo::cgtest;

// One image in two code objects, the loader's buffer gone: both copies,
// entered at offset 0 as a closure over the code object's first byte,
// compute the same and find fn2 at the same distance from their start.
TEST_F(EmitTest, OneImageInTwoCodeObjectsGivesTheSameResults)
{
    buildScaleModule();
    TestHeap h;
    MLState* msp = h.msp;
    std::vector<MLValue> copies;
    {
        std::unique_ptr<talvo::cfgcg::ObjectFile> obj = cx->compile();
        for (int i = 0; i < 2; ++i) {
            copies.push_back(MkCodeObject(msp, obj->data(), obj->size(), "<file scale.sml>"));
        }
    }
    ASSERT_NE(copies[0], copies[1]);

    for (int64_t n : {0, 1, 7, -9, 1000}) {
        SCOPED_TRACE(n);
        std::vector<int64_t> distances;
        for (MLValue code : copies) {
            std::vector<MLValue> r = GetFields(ApplyMLFn(msp, MkClosure(msp, code), MkInt(n), false));
            ASSERT_EQ(r.size(), 2u);
            EXPECT_EQ(GetInt(r[0]), static_cast<int64_t>(static_cast<double>(n) * scaleFactor));
            distances.push_back(GetInt(r[1]));
        }
        EXPECT_EQ(distances[0], distances[1]);
        EXPECT_GT(distances[0], 0) << "fn2 follows entry1";
    }
}

} // namespace
