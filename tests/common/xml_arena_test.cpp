/*
 * Checks an arena that serves XML nodes, attributes and strings from a linked chain of blocks. The
 * tests read its public fields directly, mainly the chain, the current block and the fill
 * position, because the returned pointers alone do not show when a block is opened or released.
 * They cover growth, rewinding to an earlier node, handing the chain to the caller, replaced
 * allocation functions and sizes too large to add up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "common/source/xml/sxml_parser.h"

namespace {

using kiv::xml::sxml::node_attr_t;
using kiv::xml::sxml::xml_node_t;
using kiv::xml::sxml::xml_pool_t;

size_t block_count(const xml_pool_t& pool) {
    size_t n = 0;
    for (auto* b = pool.first_block; b; b = b->next) ++n;
    return n;
}

TEST(XmlArena, LargeRequestGetsABlockOfItsOwnSize) {
    xml_pool_t pool;
    pool.allocate_aligned__(8, 100);
    pool.allocate_aligned__(8, 20000);
    ASSERT_EQ(block_count(pool), 2u);
    // The size leaves out the block's header. A block of exactly 20000 bytes is full at once, so
    // even one more byte opens the next block, which has the usual 16384.
    EXPECT_EQ(pool.current_block->size, 20000u);
    pool.allocate_aligned__(8, 1);
    EXPECT_EQ(block_count(pool), 3u);
    EXPECT_EQ(pool.current_block->size, 16384u);
    EXPECT_EQ(pool.current_block->previous->next, pool.current_block);
}

TEST(XmlArena, RequestThatDoesNotFitOpensNewBlockAndLaterRequestsUseIt) {
    xml_pool_t pool;
    pool.allocate_aligned__(8, 10000);
    auto* first = pool.current_block;
    char* big = static_cast<char*>(pool.allocate_aligned__(8, 10000));
    ASSERT_NE(pool.current_block, first);
    char* small = static_cast<char*>(pool.allocate_aligned__(8, 8));
    // The first block has 6384 bytes left, too few for the second request, which moves on to a new
    // block. As 10000 is a multiple of 8, the small request follows it without padding.
    EXPECT_EQ(small, big + 10000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 8, 0u);
}

TEST(XmlArena, NodeIsZeroedWithTypeOneAndStatusTwo) {
    xml_pool_t pool;
    xml_node_t* node = pool.allocate_node();
    EXPECT_EQ(node->type, 1u);
    EXPECT_EQ(node->status, 2u);
    EXPECT_EQ(node->closed, 0);
    EXPECT_EQ(node->name, nullptr);
    EXPECT_EQ(node->parent, nullptr);
    ASSERT_TRUE(pool.allocate_node_name(node, "row", 3));
    // Only the first 2 characters are taken and a terminator is added, so the source need not end
    // there.
    pool.allocate_node_value(node, "12x", 2);
    EXPECT_STREQ(node->name, "row");
    EXPECT_STREQ(node->value, "12");
    // A length of 0 means that the text is measured up to its terminator. Comparing 4 bytes covers
    // the copied terminator as well.
    char* s = pool.allocate_string("abc", 0);
    EXPECT_EQ(std::memcmp(s, "abc", 4), 0);
}

TEST(XmlArena, RewindToFirstNodeKeepsOneBlockAndReusesTheAddress) {
    xml_pool_t pool;
    xml_node_t* first = pool.allocate_node();
    // Each request of 16300 leaves at most 84 bytes of a usual block, so neither shares a block
    // with the node or with the other.
    pool.allocate_aligned__(8, 16300);
    pool.allocate_aligned__(8, 16300);
    ASSERT_EQ(block_count(pool), 3u);
    // Erasing a node gives back everything allocated after it, not just the node; pointers to
    // later memory are dead from here on.
    pool.erase_node(first);
    EXPECT_EQ(block_count(pool), 1u);
    EXPECT_EQ(pool.fill_position, reinterpret_cast<char*>(first));
    EXPECT_EQ(pool.current_block->next, nullptr);
    EXPECT_EQ(pool.allocate_node(), first);
}

TEST(XmlArena, ShiftedOutChainSurvivesAndRewindIntoItChangesNothing) {
    xml_pool_t pool;
    EXPECT_EQ(pool.shift_out_allocated_space(), nullptr);
    xml_node_t* kept = pool.allocate_node();
    pool.allocate_node_name(kept, "kept", 4);
    // The caller now owns this chain and must return it through free_allocated_space, as done at
    // the end. Until then its nodes and strings stay readable.
    xml_pool_t::header_t* chain = pool.shift_out_allocated_space();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(pool.first_block, nullptr);
    xml_node_t* fresh = pool.allocate_node();
    char* fill = pool.fill_position;
    pool.erase_node(kept);  // lies in the handed-out chain
    EXPECT_EQ(pool.fill_position, fill);
    EXPECT_NE(fresh, kept);
    EXPECT_STREQ(kept->name, "kept");
    pool.free_allocated_space(chain);
    pool.free_allocated_space(nullptr);
}

TEST(XmlArena, AttributesGoToTheHeadOfTheList) {
    xml_pool_t pool;
    // The missing node is noticed before memory is taken, so the arena does not even open its
    // first block.
    EXPECT_EQ(pool.allocate_attribute(nullptr, "a", 1, "1", 1), nullptr);
    EXPECT_EQ(pool.first_block, nullptr);
    xml_node_t* node = pool.allocate_node();
    pool.allocate_attribute(node, "r", 1, "1", 1);
    pool.allocate_attribute(node, "s", 1, "2", 1);
    pool.allocate_attribute(node, "t", 1, "3", 1);
    std::string order;
    for (node_attr_t* a = node->attributes; a; a = a->next) order += std::string(a->name) + a->value;
    EXPECT_EQ(order, "t3s2r1");
}

int allocations = 0;
int releases = 0;
void* counting_allocate(size_t n) {
    ++allocations;
    return ::operator new(n);
}
void counting_free(void* p) {
    ++releases;
    ::operator delete(p);
}

TEST(XmlArena, HooksServeEveryBlock) {
    allocations = releases = 0;
    {
        xml_pool_t pool;
        // Set before the first request, so that each block is released by the counterpart of the
        // function that allocated it.
        pool.set_allocator(counting_allocate, counting_free);
        pool.allocate_aligned__(8, 100);
        pool.allocate_aligned__(8, 30000);
        // Clearing releases both blocks but keeps the functions: the next request makes the third
        // counted allocation, and the pool's destructor the third release.
        pool.clear();
        EXPECT_EQ(pool.first_block, nullptr);
        EXPECT_EQ(pool.block_size, 16384u);
        pool.allocate_aligned__(8, 10);
    }
    EXPECT_EQ(allocations, 3);
    EXPECT_EQ(releases, 3);
}

// Records the sizes asked for and always hands out a roomy block, so that
// a wrapped size cannot corrupt the heap even where it is not refused.
std::vector<size_t> requested;
void* recording_allocate(size_t n) {
    requested.push_back(n);
    return ::operator new(n < 65536 ? 65536 : n);
}
void recording_free(void* p) { ::operator delete(p); }

TEST(XmlArena, SizesThatWrapAreRefusedWithTheAllocatorsException) {
    requested.clear();
    xml_pool_t pool;
    pool.set_allocator(recording_allocate, recording_free);
    xml_node_t* node = pool.allocate_node();
    char* const fill = pool.fill_position;
    // By the sum given below, max - 45 wraps to a block of exactly 0 bytes, and max exceeds what
    // any header could be added to.
    const size_t max = std::numeric_limits<size_t>::max();
    // A block of max - 30 bytes plus its header would wrap to a 15-byte block.
    for (size_t n : {max - 30, max - 45, max}) EXPECT_THROW(pool.allocate_aligned__(8, n), std::bad_alloc) << n;
    EXPECT_THROW(pool.allocate_node_name(node, "x", max), std::bad_alloc);
    EXPECT_THROW(pool.allocate_node_value(node, "x", max), std::bad_alloc);
    // The two lengths add up to max - 1, which still fits; the two terminators then wrap the sum
    // to 0. The next call reaches the same sum with 1 and max - 2.
    EXPECT_THROW(pool.allocate_attribute(node, "a", max / 2, "b", max / 2), std::bad_alloc);
    EXPECT_THROW(pool.allocate_attribute(node, "a", 1, "b", max - 2), std::bad_alloc);
    // Nothing was asked of the allocator and the arena is as it was.
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(block_count(pool), 1u);
    EXPECT_EQ(pool.fill_position, fill);
    EXPECT_EQ(node->name, nullptr);
    EXPECT_EQ(node->value, nullptr);
    EXPECT_EQ(node->attributes, nullptr);
}

}  // namespace
