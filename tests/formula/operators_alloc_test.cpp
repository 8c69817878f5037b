// The value operators run once per operator of every formula evaluated:
// apart from array results and joined texts they must not touch the heap.
// Every allocation of this test program goes through the counting operator
// new below; the count is kept per thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "mta/formula/operators/value_operators.h"

namespace {

thread_local long t_allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kiv::mta::formula;
using op_fn = token_value_t (*)(const token_value_t&, const token_value_t&);

TEST(OperatorAllocations, ScalarOperationsAllocateNothing) {
    const token_value_t values[] = {
        token_value_t{std::in_place_index<0>, 2.5},
        token_value_t{std::in_place_index<0>, 0.0},
        token_value_t{std::in_place_index<1>, true},
        token_value_t{std::in_place_index<2>, std::string_view(" 1e3 ")},
        token_value_t{std::in_place_index<2>, std::string_view("Straße Ärger")},
        token_value_t{std::in_place_index<2>, std::string_view("")},
        token_value_t{std::in_place_index<3>, kiv::datetime_base_t<1900, true>(45000.5)},
        token_value_t{std::in_place_index<11>, formula_error(err::formula_error_enum::na)},
    };
    const op_fn operators[] = {plus_op,  sub_op,         mul_op,      div_op,         pow_op,      equal_cmp,
                               not_equal_cmp, less_cmp, less_equal_cmp, greater_cmp, greater_equal_cmp};
    for (const op_fn op : operators) {
        for (const auto& left : values) {
            for (const auto& right : values) {
                const long before = t_allocations;
                const token_value_t result = op(left, right);
                EXPECT_EQ(t_allocations - before, 0) << left.index() << " " << right.index();
            }
        }
    }
    // The counter does count: an array result allocates.
    const token_value_t array{std::in_place_index<10>, matrix_t(2, 2)};
    const long before = t_allocations;
    const token_value_t result = plus_op(array, values[0]);
    EXPECT_GT(t_allocations - before, 0);
}

}  // namespace
