#include "mta/table/style/manager/record_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using kiv::mta::record_index;

// A record whose key is coarser than its equality (several unequal records
// share a key), and which, with a negative key part, equals nothing but
// itself (as a NaN size does).
struct idx_rec {
    int k = 0;
    int v = 0;
};

record_index::key_t idx_rec_key(const idx_rec& r) {
    if (r.k < 0) return std::nullopt;
    return record_index::key_t(static_cast<std::size_t>(r.k / 3));
}

bool idx_rec_eq(const idx_rec& a, const idx_rec& b) { return &a == &b || (a.k >= 0 && a.k == b.k && a.v == b.v); }

// The answer the index must give: the first entry of list[first, end) equal to value.
int idx_first_equal(const std::vector<idx_rec>& list, const idx_rec& value, std::size_t first, std::size_t end) {
    end = std::min(end, list.size());
    for (std::size_t i = first; i < end; ++i)
        if (idx_rec_eq(list[i], value)) return static_cast<int>(i);
    return -1;
}

struct idx_case {
    std::size_t first;
    int keys;           // key parts drawn from [-1, keys)
    std::size_t limit;  // most entries find_or_add answers or appends
};

// Random adds, lookups, entries changed in place, entries appended behind
// the index's back, lists cut and indexes cleared, each answer checked
// against a pass over the list.
TEST(RecordIndex, AnswersAsAPassOverTheList) {
    const idx_case cases[] = {
        {0, 40, SIZE_MAX},    // many equal and same-key records, long chains
        {1, 40, SIZE_MAX},    // entry 0 never answered
        {1, 3000, SIZE_MAX},  // many keys: the table grows and its runs are closed up
        {0, 3000, 500},       // a capped list
    };
    for (const idx_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " keys " << c.keys << " limit " << c.limit);
        std::mt19937 gen(7);
        const auto draw = [&] {
            return idx_rec{int(gen() % (c.keys + 1)) - 1, int(gen() % 3)};
        };
        std::vector<idx_rec> list;
        record_index index(c.first);
        for (int step = 0; step < 6000; ++step) {
            const unsigned op = gen() % 100;
            if (op < 55) {
                const idx_rec r = draw();
                const int want = idx_first_equal(list, r, c.first, c.limit);
                const std::size_t size = list.size();
                const int got = index.find_or_add(list, r, c.limit, idx_rec_key, idx_rec_eq);
                if (want >= 0) {
                    ASSERT_EQ(got, want) << step;
                    ASSERT_EQ(list.size(), size);
                } else if (size >= c.limit) {
                    ASSERT_EQ(got, -1) << step;
                    ASSERT_EQ(list.size(), size);
                } else {
                    ASSERT_EQ(got, int(size)) << step;
                    ASSERT_EQ(list.size(), size + 1);
                }
            } else if (op < 75) {
                // A lookup up to some end, also of a record of the list itself.
                const std::size_t end = list.empty() ? 0 : gen() % (list.size() + 1);
                if (!list.empty() && gen() % 2) {
                    const idx_rec& r = list[gen() % list.size()];
                    ASSERT_EQ(index.find(list, r, end, idx_rec_key, idx_rec_eq), idx_first_equal(list, r, c.first, end))
                        << step;
                } else {
                    const idx_rec r = draw();
                    ASSERT_EQ(index.find(list, r, end, idx_rec_key, idx_rec_eq), idx_first_equal(list, r, c.first, end))
                        << step;
                }
            } else if (op < 90) {
                if (!list.empty()) index.replace(list, gen() % list.size(), draw(), idx_rec_key);
            } else if (op < 97) {
                if (list.size() < c.limit) list.push_back(draw());
            } else if (op < 99) {
                // A cut list is filed anew by the next lookup.
                list.resize(list.size() / 2);
                const idx_rec r = draw();
                ASSERT_EQ(index.find(list, r, SIZE_MAX, idx_rec_key, idx_rec_eq),
                          idx_first_equal(list, r, c.first, SIZE_MAX))
                    << step;
            } else {
                list.clear();
                index.clear();
            }
        }
    }
}

}  // namespace
