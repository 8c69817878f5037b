// The element blocks of a column's cell vector: the standard bool (0),
// int32 (5), int64 (7) and double (10) blocks, and the library's own blocks
// for shared-string indexes (50), owned formula cells (51) and error values (52).
#pragma once

#include <mdds/multi_type_vector/macro.hpp>
#include <mdds/multi_type_vector/soa/main.hpp>
#include <mdds/multi_type_vector/trait.hpp>
#include <mdds/multi_type_vector/types.hpp>
#include <mdds/multi_type_vector/custom_func3.hpp>

#include "mta/formula/formula_cell.h"
#include "mta/types/cell_types.h"

namespace kiv::mta {

inline constexpr mdds::mtv::element_t element_type_string_index = 50;
inline constexpr mdds::mtv::element_t element_type_formula = 51;
inline constexpr mdds::mtv::element_t element_type_error = 52;

using string_index_block = mdds::mtv::default_element_block<element_type_string_index, mtv_string_type>;
using error_block = mdds::mtv::default_element_block<element_type_error, mtv_error_type>;

MDDS_MTV_DEFINE_ELEMENT_CALLBACKS(mtv_string_type, element_type_string_index, mtv_string_type{}, string_index_block)
MDDS_MTV_DEFINE_ELEMENT_CALLBACKS(mtv_error_type, element_type_error, mtv_error_type{}, error_block)

}  // namespace kiv::mta

namespace kiv::mta::formula {

// Formula cells are owned by their block and cannot be copied.
using formula_block = mdds::mtv::noncopyable_managed_element_block<kiv::mta::element_type_formula, formula_cell>;

MDDS_MTV_DEFINE_ELEMENT_CALLBACKS_PTR(formula_cell, kiv::mta::element_type_formula, nullptr, formula_block)

}  // namespace kiv::mta::formula

namespace kiv::mta {

using cell_block_func = mdds::mtv::custom_block_func3<string_index_block, formula::formula_block, error_block>;

struct cell_value_store_traits : mdds::mtv::default_trait {};

using cell_store_t = mdds::mtv::soa::multi_type_vector<cell_block_func, cell_value_store_traits>;

}  // namespace kiv::mta
