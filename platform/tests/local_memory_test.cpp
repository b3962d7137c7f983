/*
 * Exercises the local memory calls through their handles, from allocation to release. A fixed
 * block's handle is its address, while a moveable block has a separate handle that must be locked
 * to reach the bytes. LocalFree returns null on success and the handle itself on failure, so the
 * tests compare its result with one or the other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "plugin_api/plugin_api.h"

TEST(LocalMemory, FixedBlockHandleIsItsAddress)
{
    HLOCAL h = LocalAlloc(LMEM_FIXED, 64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LocalLock(h), h);
    EXPECT_EQ(LocalSize(h), 64u);
    std::memset(h, 0xAB, 64);  // usable without locking
    EXPECT_EQ(LocalUnlock(h), 0);
    EXPECT_EQ(LocalFree(h), nullptr);
}

TEST(LocalMemory, MoveableBlockIsReachedThroughLock)
{
    HLOCAL h = LocalAlloc(LHND, 100);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(LocalLock(h));
    ASSERT_NE(p, nullptr);
    // The handle must not be used as a pointer to the bytes.
    EXPECT_NE(static_cast<void*>(p), h);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0) << "LMEM_ZEROINIT leaves byte " << i;
    // Nested locks: the block stays locked until the last unlock.
    EXPECT_EQ(LocalLock(h), p);
    // Nonzero means still locked. Two locks are held here, so the first unlock leaves one and the
    // second gives 0.
    EXPECT_NE(LocalUnlock(h), 0);
    EXPECT_EQ(LocalUnlock(h), 0);
    EXPECT_EQ(LocalUnlock(h), 0);  // not locked any more
    EXPECT_EQ(LocalSize(h), 100u);
    EXPECT_EQ(LocalFree(h), nullptr);
}

TEST(LocalMemory, ZeroByteBlocksAreDistinct)
{
    HLOCAL a = LocalAlloc(LMEM_FIXED, 0), b = LocalAlloc(LMEM_MOVEABLE, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both blocks are still live, so even without bytes each needs a handle of its own.
    EXPECT_NE(a, b);
    EXPECT_EQ(LocalSize(a), 0u);
    EXPECT_EQ(LocalFree(a), nullptr);
    EXPECT_EQ(LocalFree(b), nullptr);
}

TEST(LocalMemory, InvalidHandlesAreRefusedWithoutTouchingMemory)
{
    EXPECT_EQ(LocalLock(nullptr), nullptr);
    EXPECT_EQ(LocalUnlock(nullptr), 0);
    EXPECT_EQ(LocalSize(nullptr), 0u);
    EXPECT_EQ(LocalFree(nullptr), nullptr);

    int onStack = 0;
    // The handle comes back unchanged, which reports the failure.
    EXPECT_EQ(LocalFree(&onStack), static_cast<HLOCAL>(&onStack));  // never allocated here

    for (unsigned flags : {LMEM_FIXED, LMEM_MOVEABLE}) {
        HLOCAL h = LocalAlloc(flags, 16);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(LocalFree(h), nullptr);
        if (flags == LMEM_MOVEABLE) {
            // A stale moveable handle stays dead (fixed addresses may legitimately come back).
            EXPECT_EQ(LocalFree(h), h);
            EXPECT_EQ(LocalLock(h), nullptr);
            EXPECT_EQ(LocalSize(h), 0u);
        }
    }
}

TEST(LocalMemory, LockedBlockIsFreedAnyway)
{
    HLOCAL h = LocalAlloc(LMEM_MOVEABLE, 8);
    // The lock is left held on purpose: freeing must succeed regardless and make the handle dead.
    ASSERT_NE(LocalLock(h), nullptr);
    EXPECT_EQ(LocalFree(h), nullptr);
    EXPECT_EQ(LocalLock(h), nullptr);
}

TEST(LocalMemory, ImpossibleSizeGivesNull)
{
    EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, SIZE_MAX / 2), nullptr);
}

TEST(LocalMemory, ThreadsShareOneRegistry)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread fills its
    // own range: thread 2 writes slots 1000 to 1499. Only the allocator is contended.
    std::vector<HLOCAL> handles(4 * 500);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                handles[t * 500 + i] = LocalAlloc(t % 2 ? LMEM_MOVEABLE : LMEM_FIXED, 32);
        });
    // The joins must come first, as the loop below reads what the threads wrote.
    for (auto& th : threads)
        th.join();
    for (HLOCAL h : handles) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(LocalSize(h), 32u);
        EXPECT_EQ(LocalFree(h), nullptr);
    }
}
