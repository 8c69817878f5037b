// A segment tree over int keys holding 64-bit values: a sorted chain of leaf
// nodes, each leaf's value holding from its key up to the next leaf's key,
// with a balanced search index over the leaves built on demand.
#pragma once

#include "common/source/pool/memory_pool.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace dsst {

namespace __st {

struct nonleaf_node;

// What leaves and index nodes share.
struct node_base {
    nonleaf_node* parent = nullptr;  // the index node above; null until an index is built
    bool is_leaf = true;
};

// A leaf: `value` holds for the keys [key, next->key). The last leaf holds
// the end key and an unused value. Leaves live in the tree's memory pool.
struct node : node_base {
    int key = 0;
    long long value = 0;
    node* prev = nullptr;
    node* next = nullptr;
};

// An index node covering the keys [low, high) of its one or two children.
struct nonleaf_node : node_base {
    int low = 0;
    int high = 0;
    node_base* left = nullptr;
    node_base* right = nullptr;  // null for the odd node out of a level
};

// Builds the search index over a chain of leaves.
class tree_builder {
public:
    // Index nodes needed over n leaves: the level sizes got by halving n,
    // rounding up, until 1.
    static std::size_t nonleaf_count(std::size_t leaf_count);
    // Pairs the `leaf_count` leaves from `first` bottom-up into index nodes
    // appended to `store`, which must already be reserved for nonleaf_count
    // (so that the nodes never move). Returns the root.
    static nonleaf_node* build(node* first, std::size_t leaf_count, std::vector<nonleaf_node>& store);

private:
    // One level up from `level`; recurses until one node remains.
    static nonleaf_node* build_tree_non_leaf(std::vector<node_base*>& level, std::vector<nonleaf_node>& store);
};

}  // namespace __st

class flat_segment_tree {
public:
    using key_type = int;
    using value_type = long long;

    // A leaf position: the run [key(), end_key()) holding value(). end() is
    // the last leaf, whose end_key() is its own key.
    class const_iterator {
    public:
        const_iterator() = default;
        key_type key() const { return node_->key; }
        key_type end_key() const { return node_->next ? node_->next->key : node_->key; }
        value_type value() const { return node_->value; }
        const_iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        const_iterator& operator--() {
            node_ = node_->prev;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;
        // Null for a default-constructed position.
        const __st::node* get_node() const { return node_; }

    private:
        friend class flat_segment_tree;
        explicit const_iterator(const __st::node* n) : node_(n) {}
        const __st::node* node_ = nullptr;
    };

    // One run [min_key, max_key) holding `init`. Throws kiv::general_error
    // when min_key >= max_key.
    flat_segment_tree(key_type min_key, key_type max_key, value_type init);
    flat_segment_tree(const flat_segment_tree&) = delete;
    flat_segment_tree& operator=(const flat_segment_tree&) = delete;
    ~flat_segment_tree();

    key_type min_key() const { return min_; }
    key_type max_key() const { return max_; }
    value_type default_value() const { return init_; }

    // The first run; runs go from begin() up to end() (exclusive).
    const_iterator begin() const { return const_iterator(left_); }
    // The last leaf (key max_key()).
    const_iterator end() const { return const_iterator(right_); }
    // Leaves in the chain, the last one included (runs + 1).
    std::size_t leaf_size() const { return leaf_count_; }

    // Stores `value` over [start, end) clipped to [min_key, max_key); equal
    // neighbours merge. The walk starts at `hint` (a live position of this
    // tree, or a default-constructed one for none). Returns the run now
    // holding `start` and whether anything changed; (end(), false) when the
    // span is empty after clipping. Positions other than the one returned
    // may be invalidated when something changed.
    std::pair<const_iterator, bool> insert(const_iterator hint, key_type start, key_type end, value_type value);
    std::pair<const_iterator, bool> insert(key_type start, key_type end, value_type value) {
        return insert(const_iterator(), start, end, value);
    }

    // Opens `size` keys at `pos` holding the initial value: runs from `pos`
    // on move up by `size` and what is pushed to max_key() or beyond is
    // dropped. Nothing for size <= 0 or pos outside [min_key, max_key).
    // Every position but end() is invalidated.
    void shift_right(key_type pos, key_type size);
    // Removes the keys [start, end) (clipped to [min_key, max_key)): runs
    // from `end` on move down by end - start and the freed keys before
    // max_key() hold the initial value. Nothing when the span is empty.
    // Every position but end() is invalidated.
    void shift_left(key_type start, key_type end);

    // The run holding `key`, walking the leaves from `hint` (or the first
    // leaf); (end(), false) when key lies outside [min_key, max_key).
    std::pair<const_iterator, bool> search(const_iterator hint, key_type key) const;
    // The same through the search index: the hint and the leaves next to it
    // are tested first, then the index is descended (built first when stale).
    std::pair<const_iterator, bool> search_tree(const_iterator hint, key_type key) const;

    // Builds the search index over the current leaves.
    void build_tree() const;
    // False after any change of the leaves until the next build.
    bool is_tree_valid() const { return valid_tree_; }

private:
    __st::node* new_leaf__(key_type key, value_type value);
    // Unlinks and frees a leaf that is neither the first nor the last.
    void remove_leaf__(__st::node* n);
    // The leaf with the greatest key <= key (key within [min_, max_)).
    __st::node* find_leaf__(const __st::node* hint, key_type key) const;
    // A leaf starting at `key` (within (min_, max_)): the one there, else a
    // split of the run holding it.
    __st::node* leaf_at__(key_type key);
    // Frees the leaves from `first` up to, not including, `stop`.
    void free_chain__(__st::node* first, const __st::node* stop);

    kiv::memory_pool pool_;  // 56-byte units, one per leaf
    __st::node* left_ = nullptr;
    __st::node* right_ = nullptr;
    std::size_t leaf_count_ = 0;
    key_type min_;
    key_type max_;
    value_type init_;
    mutable std::vector<__st::nonleaf_node> index_;
    mutable __st::nonleaf_node* root_ = nullptr;
    mutable bool valid_tree_ = false;
};

}  // namespace dsst
