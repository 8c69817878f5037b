/*
 * Maps int keys to values through a doubly linked chain of leaves. An edit splits leaves at the
 * borders of its span, frees or moves what lies between, merges neighbours that came out equal and
 * marks the search index stale. Lookups either walk the chain from a hint or descend a binary
 * index, which is rebuilt over the whole chain by the first indexed search that finds it stale.
 * Leaves come from a memory pool and are counted, because the index reserves its storage from that
 * count.
 */
#include "mta/table/style/rc/flat_segment_tree.h"

#include "common/include/errors.h"

#include <new>

namespace dsst {

namespace __st {

namespace {

int low_of(const node_base* n) {
    return n->is_leaf ? static_cast<const node*>(n)->key : static_cast<const nonleaf_node*>(n)->low;
}

// A leaf stores no end of its own: it is read from the next leaf, so it is right only while the
// links are. The last leaf ends at its own key.
int high_of(const node_base* n) {
    if (!n->is_leaf) return static_cast<const nonleaf_node*>(n)->high;
    const auto* leaf = static_cast<const node*>(n);
    return leaf->next ? leaf->next->key : leaf->key;
}

}  // namespace

// Five leaves give levels of 3, 2 and 1 nodes, 6 in total; zero or one leaf gives 0.
std::size_t tree_builder::nonleaf_count(std::size_t leaf_count) {
    std::size_t total = 0;
    while (leaf_count > 1) {
        leaf_count = (leaf_count + 1) / 2;
        total += leaf_count;
    }
    return total;
}

nonleaf_node* tree_builder::build(node* first, std::size_t leaf_count, std::vector<nonleaf_node>& store) {
    // Returns null for fewer than two leaves or too little free capacity, since growing the store
    // midway would move nodes that others already point to.
    if (!first || leaf_count < 2 || store.capacity() - store.size() < nonleaf_count(leaf_count)) return nullptr;
    std::vector<node_base*> level;
    level.reserve(leaf_count);
    for (node* n = first; n && level.size() < leaf_count; n = n->next) level.push_back(n);
    return build_tree_non_leaf(level, store);
}

// An odd last node gets a parent with a null right child, so the leaves all stay at one depth. The
// level must not be empty, or the halving would never arrive at a single root.
nonleaf_node* tree_builder::build_tree_non_leaf(std::vector<node_base*>& level, std::vector<nonleaf_node>& store) {
    std::vector<node_base*> up;
    up.reserve((level.size() + 1) / 2);
    for (std::size_t i = 0; i < level.size(); i += 2) {
        nonleaf_node& parent = store.emplace_back();
        parent.is_leaf = false;
        parent.left = level[i];
        parent.right = i + 1 < level.size() ? level[i + 1] : nullptr;
        parent.low = low_of(parent.left);
        parent.high = high_of(parent.right ? parent.right : parent.left);
        parent.left->parent = &parent;
        if (parent.right) parent.right->parent = &parent;
        up.push_back(&parent);
    }
    if (up.size() == 1) return static_cast<nonleaf_node*>(up.front());
    return build_tree_non_leaf(up, store);
}

}  // namespace __st

using __st::node;

// A leaf has to fit the 56-byte units the constructor sets up in the pool.
static_assert(sizeof(node) <= 56);

flat_segment_tree::flat_segment_tree(key_type min_key, key_type max_key, value_type init)
    : pool_(56, std::size_t{0}), min_(min_key), max_(max_key), init_(init) {
    if (min_key >= max_key) throw kiv::general_error("The key range of a segment tree is empty.");
    left_ = new_leaf__(min_key, init);
    // No edit frees this end leaf or changes its key, so end() stays valid and forward walks have
    // a fixed stop.
    right_ = new_leaf__(max_key, init);
    left_->next = right_;
    right_->prev = left_;
}

// The pool returns every leaf at once.
flat_segment_tree::~flat_segment_tree() = default;

// The leaf comes back counted but with null links; the caller has to put it into the chain.
node* flat_segment_tree::new_leaf__(key_type key, value_type value) {
    node* n = ::new (pool_.alloc(1)) node;
    n->key = key;
    n->value = value;
    ++leaf_count_;
    return n;
}

// Needs a neighbour on both sides. The leaf's keys pass to the run before it, so callers use this
// only when that run holds the same value.
void flat_segment_tree::remove_leaf__(node* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    pool_.free(n, 1);
    --leaf_count_;
}

node* flat_segment_tree::find_leaf__(const node* hint, key_type key) const {
    // A key within [min_, max_) makes null tests needless: the first leaf's key is min_ and the
    // last one's is max_, so both walks stop in time.
    node* n = hint ? const_cast<node*>(hint) : left_;
    while (n->key > key) n = n->prev;
    while (n->next->key <= key) n = n->next;
    return n;
}

std::pair<flat_segment_tree::const_iterator, bool> flat_segment_tree::insert(const_iterator hint, key_type start,
                                                                              key_type end, value_type value) {
    if (start < min_) start = min_;
    if (end > max_) end = max_;
    if (start >= end) return {this->end(), false};

    // Example: in one run of 0 over [0, 10), storing 5 over [3, 6) takes leaf 0 as a, adds e at 6
    // with the old 0 and s at 3 with 5.
    node* a = find_leaf__(hint.node_, start);
    if (a->next->key >= end && a->value == value) return {const_iterator(a), false};

    // The leaf at `end` keeps the value that held there before.
    node* b = a;
    while (b->next && b->next->key <= end) b = b->next;
    node* e = b;
    if (b->key != end) {
        e = new_leaf__(end, b->value);
        e->prev = b;
        e->next = b->next;
        b->next->prev = e;
        b->next = e;
    }
    // Everything strictly inside the span goes.
    for (node* n = a->next; n != e;) {
        node* next = n->next;
        pool_.free(n, 1);
        --leaf_count_;
        n = next;
    }
    a->next = e;
    e->prev = a;

    node* s = a;
    // A span starting inside a run leaves that run's front part alone; one starting on a leaf
    // reuses it, so the first leaf is never replaced here.
    if (a->key == start) {
        a->value = value;
    } else {
        s = new_leaf__(start, value);
        s->prev = a;
        s->next = e;
        a->next = s;
        e->prev = s;
    }
    // The last leaf's value is unused, so equality there means nothing and the leaf must stay.
    if (e != right_ && e->value == value) remove_leaf__(e);
    // This also covers a span that began inside a run already holding the value. s moves to the
    // surviving leaf so that the returned position is live.
    if (s->prev && s->prev->value == value) {
        node* p = s->prev;
        remove_leaf__(s);
        s = p;
    }
    valid_tree_ = false;
    return {const_iterator(s), true};
}

// A split leaves two equal neighbours and does not touch the index flag; both shifts later merge
// or part them and mark the index stale.
node* flat_segment_tree::leaf_at__(key_type key) {
    node* n = find_leaf__(nullptr, key);
    if (n->key == key) return n;
    node* s = new_leaf__(key, n->value);
    s->prev = n;
    s->next = n->next;
    n->next->prev = s;
    n->next = s;
    return s;
}

void flat_segment_tree::free_chain__(node* first, const node* stop) {
    for (node* n = first; n != stop;) {
        node* next = n->next;
        pool_.free(n, 1);
        --leaf_count_;
        n = next;
    }
}

// Example: opening 3 keys at 4 in one run of 1 over [0, 10) splits it at 4, moves the new leaf to
// 7 and puts the initial value over [4, 7).
void flat_segment_tree::shift_right(key_type pos, key_type size) {
    if (size <= 0 || pos < min_ || pos >= max_) return;
    node* at = pos == min_ ? left_ : leaf_at__(pos);
    node* before = at->prev;  // null when pos is the first key
    node* last_kept = before;
    for (node* n = at; n != right_;) {
        // Added in 64 bits, as the key plus size may not fit an int.
        const long long moved = static_cast<long long>(n->key) + size;
        if (moved >= max_) {  // this leaf and all after it fall off the end
            free_chain__(n, right_);
            break;
        }
        n->key = static_cast<key_type>(moved);
        last_kept = n;
        n = n->next;
    }
    if (last_kept) {
        last_kept->next = right_;
        right_->prev = last_kept;
    } else {
        right_->prev = nullptr;
    }
    // The opened keys form one run of the initial value.
    node* next = before ? before->next : (last_kept ? at : right_);
    node* gap = new_leaf__(pos, init_);
    gap->prev = before;
    gap->next = next;
    next->prev = gap;
    if (before) {
        before->next = gap;
    } else {
        left_ = gap;
    }
    // With initial values on both sides, next merges into gap and gap then into before, leaving
    // one run. A gap that is the first leaf has nothing before it and stays.
    if (next != right_ && next->value == init_) remove_leaf__(next);
    if (before && before->value == init_) remove_leaf__(gap);
    valid_tree_ = false;
}

void flat_segment_tree::shift_left(key_type start, key_type end) {
    if (start < min_) start = min_;
    if (end > max_) end = max_;
    if (start >= end) return;
    if (end == max_) {  // nothing follows the removed keys
        insert(start, max_, init_);
        return;
    }
    const key_type span = end - start;
    // Splitting at end first gives the kept part its own leaf, even when start and end lie in the
    // same run.
    node* e = leaf_at__(end);
    node* first_gone = find_leaf__(nullptr, start);
    if (first_gone->key < start) first_gone = first_gone->next;
    node* before = first_gone->prev;  // null when start is the first key
    free_chain__(first_gone, e);
    e->prev = before;
    if (before) {
        before->next = e;
    } else {
        left_ = e;
    }
    // This puts e exactly on start: removing [2, 5) moves the leaf at 5 to 2 and one at 6 to 3.
    for (node* n = e; n != right_; n = n->next) n->key -= span;
    if (before && before->value == e->value) remove_leaf__(e);
    // Set before the insert, which returns early and leaves the flag alone when the freed keys
    // already hold the initial value.
    valid_tree_ = false;
    // The end leaf did not move, so the last run now stretches over the freed keys and they have
    // to be reset.
    insert(max_ - span, max_, init_);
}

std::pair<flat_segment_tree::const_iterator, bool> flat_segment_tree::search(const_iterator hint, key_type key) const {
    if (key < min_ || key >= max_) return {end(), false};
    return {const_iterator(find_leaf__(hint.node_, key)), true};
}

std::pair<flat_segment_tree::const_iterator, bool> flat_segment_tree::search_tree(const_iterator hint,
                                                                                   key_type key) const {
    if (key < min_ || key >= max_) return {end(), false};
    if (const node* h = hint.node_) {
        const node* near[] = {h, h->next, h->prev};
        for (const node* n : near) {
            // Testing n->next rules out the last leaf, which holds no keys.
            if (n && n->next && n->key <= key && key < n->next->key) return {const_iterator(n), true};
        }
    }
    if (!valid_tree_) build_tree();
    const __st::node_base* cur = root_;
    while (!cur->is_leaf) {
        const auto* nl = static_cast<const __st::nonleaf_node*>(cur);
        // The key is known to lie inside the current node, so comparing it with the left child's
        // end is enough to pick the side.
        cur = (!nl->right || key < __st::high_of(nl->left)) ? nl->left : nl->right;
    }
    return {const_iterator(static_cast<const node*>(cur)), true};
}

void flat_segment_tree::build_tree() const {
    index_.clear();
    // Reserved while the store is empty, so that build() finds enough free capacity and the nodes
    // keep their addresses.
    index_.reserve(__st::tree_builder::nonleaf_count(leaf_count_));
    root_ = __st::tree_builder::build(left_, leaf_count_, index_);
    valid_tree_ = true;
}

}  // namespace dsst
