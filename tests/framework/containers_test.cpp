/*
 * Drives DynArray and PointStack through growth, emptying, freeing and refused memory. Both start
 * with room for 50 elements and double when full, so the loops push past 50 and 100 to cross two
 * growth steps. The failure tests swap in FailingAllocator, whose budget and call count are
 * static; each one lives in its own scope, so its destructor restores the default allocator before
 * the next is set up.
 */
#include "decoders/framework/containers.h"

#include <gtest/gtest.h>

#include "tests/framework/alloc_failure.h"

namespace {

struct Wide {
    int32_t a;
    int32_t b;
    int32_t c;
};

TEST(DynArray, GrowsByDoublingAndKeepsElements) {
    DynArray arr;
    ASSERT_TRUE(DynArrayInit(&arr, sizeof(Wide)));
    EXPECT_EQ(arr.count, 0);
    EXPECT_EQ(arr.capacity, 50);
    EXPECT_EQ(arr.elementSize, static_cast<int32_t>(sizeof(Wide)));
    // Indexed by i / 50: the push at i = 50 finds 50 elements in place and must double to 100, and
    // the one at i = 100 doubles to 200.
    const int32_t expectedCapacity[] = {50, 100, 200};
    for (int32_t i = 0; i < 150; ++i) {
        const Wide w{i, -i, i * 7};
        ASSERT_TRUE(DynArrayPush(&arr, &w));
        EXPECT_EQ(arr.capacity, expectedCapacity[i / 50]) << i;
    }
    EXPECT_EQ(arr.count, 150);
    for (int32_t i = 0; i < 150; ++i) {
        const Wide* w = static_cast<const Wide*>(DynArrayAt(&arr, i));
        ASSERT_EQ(w->a, i);
        ASSERT_EQ(w->b, -i);
        ASSERT_EQ(w->c, i * 7);
    }
    // Clearing drops the elements but keeps the grown block, so the next push lands at index 0.
    DynArrayClear(&arr);
    EXPECT_EQ(arr.count, 0);
    EXPECT_EQ(arr.capacity, 200);
    const Wide w{9, 9, 9};
    ASSERT_TRUE(DynArrayPush(&arr, &w));
    EXPECT_EQ(static_cast<const Wide*>(DynArrayAt(&arr, 0))->a, 9);
    DynArrayFree(&arr);
    EXPECT_EQ(arr.data, nullptr);
    EXPECT_FALSE(DynArrayPush(&arr, &w));  // a freed array takes nothing
    DynArrayFree(&arr);                    // and may be freed again
}

TEST(DynArray, BadArguments) {
    DynArray arr;
    EXPECT_FALSE(DynArrayInit(nullptr, 4));
    EXPECT_FALSE(DynArrayInit(&arr, 0));
    EXPECT_EQ(arr.data, nullptr);
    EXPECT_FALSE(DynArrayInit(&arr, -8));
    ASSERT_TRUE(DynArrayInit(&arr, 4));
    EXPECT_FALSE(DynArrayPush(&arr, nullptr));
    EXPECT_FALSE(DynArrayPush(nullptr, &arr));
    EXPECT_EQ(arr.count, 0);
    DynArrayFree(&arr);
}

// A push that cannot grow must fail without touching the old block, its count or its capacity.
TEST(DynArray, AllocationFailureLeavesArrayUnchanged) {
    {
        FailingAllocator fail(0);
        DynArray arr;
        EXPECT_FALSE(DynArrayInit(&arr, 4));
        EXPECT_EQ(arr.data, nullptr);
        EXPECT_EQ(arr.capacity, 0);
    }
    DynArray arr;
    FailingAllocator fail(1);  // the initial block only
    ASSERT_TRUE(DynArrayInit(&arr, sizeof(int32_t)));
    for (int32_t i = 0; i < 50; ++i) ASSERT_TRUE(DynArrayPush(&arr, &i));
    void* const before = arr.data;
    const int32_t extra = 50;
    EXPECT_FALSE(DynArrayPush(&arr, &extra));
    EXPECT_EQ(arr.data, before);
    EXPECT_EQ(arr.count, 50);
    EXPECT_EQ(arr.capacity, 50);
    for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(*static_cast<int32_t*>(DynArrayAt(&arr, i)), i);
    // One call for the initial block and one for the refused growth; the 50 pushes between them
    // allocate nothing.
    EXPECT_EQ(FailingAllocator::Calls(), 2);
    DynArrayFree(&arr);
}

// top is the index of the last element, so -1 means empty and 130 pushes leave it at 129.
TEST(PointStack, LastInFirstOutAcrossGrowth) {
    PointStack st;
    ASSERT_TRUE(PointStackInit(&st, sizeof(int64_t)));
    EXPECT_EQ(st.top, -1);
    EXPECT_EQ(st.capacity, 50);
    int64_t v = 0;
    EXPECT_FALSE(PointStackPop(&st, &v));
    for (int64_t i = 0; i < 130; ++i) ASSERT_TRUE(PointStackPush(&st, &i));
    EXPECT_EQ(st.top, 129);
    EXPECT_EQ(st.capacity, 200);
    for (int64_t i = 129; i >= 0; --i) {
        ASSERT_TRUE(PointStackPop(&st, &v));
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(st.top, -1);
    EXPECT_FALSE(PointStackPop(&st, &v));
    // Pop without an output only drops the top.
    const int64_t a = 5;
    const int64_t b = 6;
    ASSERT_TRUE(PointStackPush(&st, &a));
    ASSERT_TRUE(PointStackPush(&st, &b));
    // Drops the 6, so the next pop yields the 5 beneath it.
    ASSERT_TRUE(PointStackPop(&st, nullptr));
    ASSERT_TRUE(PointStackPop(&st, &v));
    EXPECT_EQ(v, 5);
    PointStackFree(&st);
    EXPECT_EQ(st.data, nullptr);
    EXPECT_FALSE(PointStackPush(&st, &a));
    EXPECT_FALSE(PointStackInit(&st, 0));
}

TEST(PointStack, AllocationFailureKeepsContents) {
    {
        FailingAllocator fail(0);
        PointStack st;
        EXPECT_FALSE(PointStackInit(&st, 8));
    }
    PointStack st;
    FailingAllocator fail(1);
    ASSERT_TRUE(PointStackInit(&st, sizeof(int32_t)));
    for (int32_t i = 0; i < 50; ++i) ASSERT_TRUE(PointStackPush(&st, &i));
    const int32_t extra = 99;
    EXPECT_FALSE(PointStackPush(&st, &extra));
    EXPECT_EQ(st.top, 49);
    int32_t v = -1;
    // The refused 99 left no trace: the top is still the last value that fitted.
    ASSERT_TRUE(PointStackPop(&st, &v));
    EXPECT_EQ(v, 49);
    PointStackFree(&st);
}

}  // namespace
