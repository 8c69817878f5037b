/*
 * Exercises a pool that hands out runs of fixed-size units from blocks it obtains as needed. Most
 * tests allocate and free a few runs, then compare the list of block capacities and the used-unit
 * count with values worked out by hand, which pins down growth, reuse, merging and the return of
 * free blocks. Errors are checked by their exact text through a small helper. The last test
 * replaces the hand-made cases with a long seeded sequence, checked against its own record of live
 * runs.
 */
#include "common/source/pool/memory_pool.h"

#include "common/include/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using caps_t = std::vector<std::size_t>;
// Compared in full with what(), so a change of wording in the pool has to be made here too.
constexpr const char* not_allocated = "error: There are unallocated units in the released units.";
constexpr const char* too_many = "error: Out of the maximum quantity that can be allocated at a time.";

template <typename F>
std::string thrown_text(F&& f) {
    // Only general_error is turned into text. An exception of another type passes through and
    // fails the test that called this.
    try {
        f();
    } catch (const kiv::general_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

char* at(void* p, std::size_t units, std::size_t unit_size) { return static_cast<char*>(p) + units * unit_size; }

TEST(MemoryPool, UnitSizeIsRounded) {
    // Sizes go up to a multiple of 4 and are at least 8: 9 becomes 12, 13 becomes 16, and 1
    // becomes 8.
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 8}, {8, 8}, {9, 12}, {13, 16}, {56, 56}};
    for (auto [asked, got] : cases) EXPECT_EQ(kiv::memory_pool(asked, std::size_t{0}).get_unit_size(), got) << asked;
}

TEST(MemoryPool, BlocksGrowByHalf) {
    // The zero is typed as size_t because the second argument may also be a bool that switches on
    // property bytes, as in later tests.
    kiv::memory_pool pool(56, std::size_t{0});
    EXPECT_TRUE(pool.block_capacities().empty());
    std::vector<char*> units;
    // The first unit opens a block of 2, the second fills it, and the third opens a block of 3.
    const caps_t after[] = {{2}, {2}, {2, 3}};
    for (const auto& caps : after) {
        units.push_back(static_cast<char*>(pool.alloc(1)));
        EXPECT_EQ(pool.block_capacities(), caps);
    }
    while (units.size() < 16) units.push_back(static_cast<char*>(pool.alloc(1)));
    // Each block is half as large again as the last, rounded down: 2, 3, 4, 6, 9. The first four
    // hold 15 units, so the 16th opens the block of 9.
    EXPECT_EQ(pool.block_capacities(), (caps_t{2, 3, 4, 6, 9}));
    EXPECT_EQ(pool.get_used_units(), 16u);
    // Every unit is its own 56 bytes: fill each and read all back.
    for (std::size_t i = 0; i < units.size(); ++i) std::memset(units[i], static_cast<int>(i), 56);
    for (std::size_t i = 0; i < units.size(); ++i)
        for (int k = 0; k < 56; ++k) ASSERT_EQ(units[i][k], static_cast<char>(i));
    // A request larger than the grown size gets a block of its own size.
    pool.alloc(40);
    // The block of 9 has 8 units free and growth by half would give 13, both too small for 40.
    EXPECT_EQ(pool.block_capacities(), (caps_t{2, 3, 4, 6, 9, 40}));
}

TEST(MemoryPool, InitialUnitsAndZeroAllocation) {
    EXPECT_EQ(kiv::memory_pool(16, std::size_t{5}).block_capacities(), caps_t{5});
    // A request for one initial unit still gives a block of 2, the smallest size.
    EXPECT_EQ(kiv::memory_pool(16, std::size_t{1}).block_capacities(), caps_t{2});
    EXPECT_EQ(kiv::memory_pool(16, true, 7).block_capacities(), caps_t{7});

    kiv::memory_pool empty(16, std::size_t{0});
    EXPECT_EQ(empty.alloc(0), nullptr);
    EXPECT_EQ(empty.block_capacities(), caps_t{2});  // the first block is made anyway
    void* p = empty.alloc(1);
    EXPECT_EQ(empty.alloc(0), nullptr);
    EXPECT_EQ(empty.block_capacities(), caps_t{2});
    EXPECT_EQ(empty.get_used_units(), 1u);
    empty.free(p, 1);
}

TEST(MemoryPool, RefusesTooManyUnits) {
    kiv::memory_pool pool(8, std::size_t{0});
    // This is 2 to the power 32, one more than 32 bits can hold. The refusal comes before a block
    // is made, so the capacity list stays empty.
    EXPECT_EQ(thrown_text([&] { pool.alloc(0x100000000ull); }), too_many);
    EXPECT_TRUE(pool.block_capacities().empty());
    EXPECT_EQ(thrown_text([] { kiv::memory_pool(8, std::size_t{0x100000000ull}); }), too_many);
    EXPECT_EQ(thrown_text([] { kiv::memory_pool(8, true, -1); }), too_many);
}

TEST(MemoryPool, FreeingFreeUnitsThrowsAndChangesNothing) {
    kiv::memory_pool pool(8, std::size_t{6});
    // In the block of 6, a takes units 0 and 1, b takes 2 and 3, and 4 and 5 stay free. The bad
    // frees below are counted from this layout; for example, b plus 3 units is unit 5, and two
    // units from there leave the block.
    void* a = pool.alloc(2);
    void* b = pool.alloc(2);
    pool.free(a, 2);
    EXPECT_EQ(thrown_text([&] { pool.free(a, 2); }), not_allocated);            // twice
    EXPECT_EQ(thrown_text([&] { pool.free(at(a, 1, 8), 2); }), not_allocated);  // half of it free
    EXPECT_EQ(thrown_text([&] { pool.free(b, 3); }), not_allocated);            // runs into the free tail
    EXPECT_EQ(thrown_text([&] { pool.free(at(b, 3, 8), 2); }), not_allocated);  // past the block's end
    EXPECT_NE(thrown_text([&] { pool.free(at(b, 0, 8) + 1, 1); }), "(nothing thrown)");  // inside a unit
    // A refused call must not free part of its range: after five refusals b still counts as its 2
    // units.
    EXPECT_EQ(pool.get_used_units(), 2u);
    EXPECT_EQ(pool.alloc(2), a);  // the freed pair is reused first
    pool.free(b, 2);
    pool.free(a, 2);
    EXPECT_EQ(pool.get_used_units(), 0u);
    EXPECT_TRUE(pool.block_capacities().empty());  // the wholly free block went back
}

TEST(MemoryPool, ForeignAddressesAreIgnored) {
    kiv::memory_pool mine(8, std::size_t{0}), other(8, std::size_t{0});
    void* p = mine.alloc(1);
    void* q = other.alloc(1);
    long on_stack = 0;
    // An address outside the pool's blocks is skipped without an exception, unlike a bad range
    // inside a block, which throws. The count must not move in either pool.
    mine.free(q, 1);
    mine.free(&on_stack, 1);
    mine.free(nullptr, 1);
    mine.free(p, 0);
    EXPECT_EQ(mine.get_used_units(), 1u);
    EXPECT_EQ(other.get_used_units(), 1u);
}

TEST(MemoryPool, FreedNeighboursMergeIntoOneRun) {
    kiv::memory_pool pool(8, std::size_t{10});
    char* base = static_cast<char*>(pool.alloc(10));
    // Middle units first, then their neighbours: one run of five.
    pool.free(at(base, 3, 8), 1);
    pool.free(at(base, 5, 8), 1);
    pool.free(at(base, 4, 8), 1);
    pool.free(at(base, 2, 8), 1);
    pool.free(at(base, 6, 8), 1);
    EXPECT_EQ(pool.get_used_units(), 5u);
    EXPECT_EQ(pool.alloc(5), at(base, 2, 8));  // fits only if the run is whole
    EXPECT_EQ(pool.block_capacities(), caps_t{10});
    // Freeing the whole block returns it.
    pool.free(base, 10);
    EXPECT_TRUE(pool.block_capacities().empty());
}

TEST(MemoryPool, UsedUnitsCount) {
    kiv::memory_pool pool(56, std::size_t{0});
    void* p[5];
    for (auto& u : p) u = pool.alloc(1);
    // The five units lie in blocks of 2 and 3, so this frees one unit in each and the count has to
    // add up over both blocks.
    pool.free(p[1], 1);
    pool.free(p[3], 1);
    EXPECT_EQ(pool.get_used_units(), 3u);
}

TEST(MemoryPool, FirstBlockFreedLeavesTheOthers) {
    kiv::memory_pool pool(56, std::size_t{0});
    void* a = pool.alloc(1);
    void* b = pool.alloc(1);
    void* c = pool.alloc(1);  // second block (3 units)
    void* d = pool.alloc(1);
    pool.free(a, 1);
    pool.free(b, 1);
    EXPECT_EQ(pool.block_capacities(), caps_t{3});
    pool.free(d, 1);
    pool.free(c, 1);
    EXPECT_TRUE(pool.block_capacities().empty());
    // With no block left, growth starts over at 2 instead of going on from the last size.
    EXPECT_NE(pool.alloc(1), nullptr);
    EXPECT_EQ(pool.block_capacities(), caps_t{2});
}

TEST(MemoryPool, PropertyBytes) {
    kiv::memory_pool plain(16, std::size_t{4});
    void* u = plain.alloc(1);
    EXPECT_EQ(plain.get_prop(u), nullptr);
    EXPECT_EQ(plain.get_add_prop(u), nullptr);
    plain.set_prop(3, u);  // no effect, no crash

    kiv::memory_pool one(16, true, std::size_t{0});
    void* v = one.alloc(2);
    ASSERT_NE(one.get_prop(v), nullptr);
    EXPECT_EQ(*one.get_prop(v), 0);
    EXPECT_EQ(one.get_add_prop(v), nullptr);
    // An address within a unit stands for that unit: 20 / 16 is 1, so the value belongs to the
    // second unit and the first keeps 0.
    one.set_prop(-7, static_cast<char*>(v) + 20);  // inside the second unit
    EXPECT_EQ(*one.get_prop(at(v, 1, 16)), -7);
    EXPECT_EQ(*one.get_prop(v), 0);
    EXPECT_EQ(one.get_prop(u), nullptr);  // not ours

    kiv::memory_pool both(16, true, true);
    void* w = both.alloc(1);
    both.set_prop(1, w);
    both.set_add_prop(2, w);
    EXPECT_EQ(*both.get_prop(w), 1);
    EXPECT_EQ(*both.get_add_prop(w), 2);
}

TEST(MemoryPool, CopyBetweenPools) {
    // The target keeps only the first property byte, so the copy succeeds and the second one has
    // nowhere to go. The pool of 24-byte units is there to be refused.
    kiv::memory_pool src(16, true, true, 4), dst(16, true, false, 4), other(24, std::size_t{4});
    char* s = static_cast<char*>(src.alloc(2));
    char* d = static_cast<char*>(dst.alloc(2));
    std::memset(s, 'x', 32);
    src.set_prop(5, at(s, 1, 16));
    src.set_add_prop(6, s);
    EXPECT_TRUE(dst.copy(src, s, d, 2));
    EXPECT_EQ(std::string(d, 32), std::string(32, 'x'));
    EXPECT_EQ(*dst.get_prop(at(d, 1, 16)), 5);

    // A null source or a count of zero is a successful copy of nothing, while an address outside
    // the pool it is given for makes the copy fail.
    EXPECT_TRUE(dst.copy(src, nullptr, d, 2));
    EXPECT_TRUE(dst.copy(src, s, d, 0));
    long outside = 0;
    EXPECT_FALSE(dst.copy(src, s, &outside, 1));
    EXPECT_FALSE(dst.copy(src, &outside, d, 1));
    EXPECT_FALSE(dst.copy(src, s, d, 5));                            // runs past both blocks
    EXPECT_FALSE(dst.copy(other, other.alloc(1), d, 1));             // other unit size
}

TEST(MemoryPool, CopyAndMoveConstruction) {
    kiv::memory_pool a(9, true, true, 3);
    void* p = a.alloc(1);
    // Copying takes over the settings, here the rounded unit size and the property bytes, but no
    // blocks. Moving takes the blocks as well, so p is later freed through the new pool.
    kiv::memory_pool copy(a);
    EXPECT_EQ(copy.get_unit_size(), 12u);
    EXPECT_TRUE(copy.block_capacities().empty());
    EXPECT_NE(copy.get_add_prop(copy.alloc(1)), nullptr);
    kiv::memory_pool moved(std::move(a));
    EXPECT_EQ(moved.get_used_units(), 1u);
    moved.free(p, 1);
    EXPECT_EQ(moved.get_used_units(), 0u);
}

TEST(MemoryPool, ReleaseKeepsThePoolUsable) {
    kiv::memory_pool pool(8, std::size_t{0});
    // These runs are deliberately never freed; release() drops their blocks whole, and the
    // pointers must not be used after it.
    for (int i = 0; i < 10; ++i) pool.alloc(3);
    pool.release();
    EXPECT_EQ(pool.get_used_units(), 0u);
    EXPECT_TRUE(pool.block_capacities().empty());
    EXPECT_NE(pool.alloc(1), nullptr);
    EXPECT_EQ(pool.block_capacities(), caps_t{2});
}

// Random allocations and frees: live spans never overlap (each keeps the
// bytes written into it), the used count matches, and freeing a live span
// never throws.
TEST(MemoryPool, RandomisedSpansStayApart) {
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    kiv::memory_pool pool(12, std::size_t{0});
    std::map<char*, std::pair<std::size_t, char>> live;  // start -> (units, fill)
    std::size_t used = 0;
    char fill = 0;
    for (int step = 0; step < 4000; ++step) {
        // Three steps in five allocate and the rest free, so the set of live runs tends to grow
        // and frees hit blocks of many ages.
        if (live.empty() || rng() % 5 < 3) {
            const std::size_t n = 1 + rng() % 7;
            char* p = static_cast<char*>(pool.alloc(n));
            ASSERT_NE(p, nullptr);
            fill = static_cast<char>(fill + 1);
            std::memset(p, fill, n * 12);
            live[p] = {n, fill};
            used += n;
        } else {
            auto it = live.begin();
            std::advance(it, static_cast<long>(rng() % live.size()));
            // The bytes are checked just before the run is freed; an overlapping run would have
            // written its own fill over them.
            for (std::size_t i = 0; i < it->second.first * 12; ++i) ASSERT_EQ(it->first[i], it->second.second);
            ASSERT_NO_THROW(pool.free(it->first, it->second.first));
            used -= it->second.first;
            live.erase(it);
        }
        ASSERT_EQ(pool.get_used_units(), used);
    }
    for (auto& [p, v] : live) {
        for (std::size_t i = 0; i < v.first * 12; ++i) ASSERT_EQ(p[i], v.second);
        pool.free(p, v.first);
    }
    EXPECT_TRUE(pool.block_capacities().empty());
}

}  // namespace
