// The virtual table of kiv::iWorksheet: C++ clients call through fixed slots,
// so the operations must sit in their declared order (slots 0 to 165, then
// the destructor). Read from pointers to members as the Itanium C++ ABI lays
// them out (x86: the address field of a virtual one is 1 + its slot's byte
// offset).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "interface/interfaces.h"

namespace {

using kiv::iWorksheet;

// Overlays the two words of a pointer to member function so that worksheet_slot can read the first
// one as a plain number. The second word, the adjustment of the object pointer, isn't used in the
// calculation, but it must be declared to give the struct the same size as the real thing.
struct itanium_member_pointer {
    std::uintptr_t address;
    std::ptrdiff_t adjustment;
};

// The slot of a virtual operation, -1 for one that is not virtual.
template <typename F>
long worksheet_slot(F member) {
    // The copy below takes sizeof raw bytes from member, so a member pointer of another size, as
    // other ABIs have, must stop the build here instead of being misread or read past its end.
    static_assert(sizeof(F) == sizeof(itanium_member_pointer));
    itanium_member_pointer raw;
    // Copying the bytes is the defined way to see the representation; a cast between these
    // unrelated types would not be. No worksheet object is needed, since the operation is never
    // called.
    std::memcpy(&raw, &member, sizeof raw);
    // On x86 a non-virtual member stores its function address here, whose low bit is clear, while
    // a virtual one stores an odd number. The -1 can't equal an expected slot, so an operation
    // that stops being virtual fails the test.
    if ((raw.address & 1) == 0) return -1;
    // With 8-byte pointers, slot 3 is stored as 1 + 3 * 8 = 25, and (25 - 1) / 8 gives 3 again.
    // With 4-byte pointers the stored value is 13 and the result is still 3.
    return static_cast<long>((raw.address - 1) / sizeof(void*));
}

// Takes the bare operation name, which keeps the table below readable. A renamed or removed
// operation breaks the build, and so does an overloaded one, because the template can't tell which
// overload is meant.
#define SLOT(name) worksheet_slot(&iWorksheet::name)

// Compares the slot the compiler gave each operation with its position in a handwritten list. The
// list is therefore the contract: it's changed together with the interface, and a new order means
// that clients built against the old one call the wrong operations.
TEST(WorksheetLayout, OperationsSitInTheirSlots) {
#if !(defined(__x86_64__) || defined(__i386__)) || !defined(__GXX_ABI_VERSION)
    // Other processors may encode the same pointer differently, for instance with the virtual flag
    // in the adjustment word, so the arithmetic would give false slots there.
    GTEST_SKIP() << "reads member pointers as the Itanium ABI lays them out on x86";
#else
    // An entry's index is its expected slot: min_row is entry 0 and set_page_footer is entry 165.
    // The group comments have no effect on the numbering.
    const std::vector<long> slots = {
        // sheet limits, name, kind and state
        SLOT(min_row), SLOT(min_col), SLOT(max_row), SLOT(max_col), SLOT(name), SLOT(set_name), SLOT(sheet_type),
        SLOT(get_sheet_state),
        // cell values
        SLOT(cell_type), SLOT(contains_formula), SLOT(contains_richtext), SLOT(get_num), SLOT(get_text),
        SLOT(get_boolean), SLOT(get_datetime), SLOT(get_richtext), SLOT(get_formula_expr), SLOT(get_error),
        SLOT(set_num), SLOT(set_text), SLOT(set_boolean), SLOT(set_datetime), SLOT(set_richtext), SLOT(set_error),
        // formulas
        SLOT(set_formula), SLOT(set_formula_num), SLOT(set_formula_string), SLOT(set_formula_boolean),
        SLOT(set_formula_datetime), SLOT(set_formula_error), SLOT(clear_contents),
        // styles, sizes, hidden lines
        SLOT(set_cell_style), SLOT(cell_style), SLOT(get_style), SLOT(set_range_style), SLOT(is_default_row_height),
        SLOT(get_custom_row_height), SLOT(set_custom_row_height), SLOT(is_default_col_width),
        SLOT(get_custom_col_width), SLOT(set_custom_col_width), SLOT(row_style), SLOT(remove_row_style),
        SLOT(set_row_style), SLOT(col_style), SLOT(remove_col_style), SLOT(set_col_style), SLOT(row_hidden),
        SLOT(set_row_hidden), SLOT(col_hidden), SLOT(set_col_hidden),
        // row and column edits, background
        SLOT(insert_row), SLOT(delete_row), SLOT(insert_col), SLOT(delete_col), SLOT(shift_range_down),
        SLOT(shift_range_up), SLOT(shift_range_right), SLOT(shift_range_left), SLOT(set_bg_picture),
        // pictures
        SLOT(add_cell_image), SLOT(add_image_with_two_cells), SLOT(add_image_with_one_cell),
        SLOT(add_absolute_image), SLOT(image_num), SLOT(get_image_id), SLOT(image_anchor_type),
        SLOT(get_anchored_cell), SLOT(get_absolute_coord), SLOT(delete_image), SLOT(remove_image),
        SLOT(remove_absolute_image),
        // data bounds and merged areas
        SLOT(first_data_cell), SLOT(last_data_cell), SLOT(merged_num), SLOT(merged_range), SLOT(merge),
        SLOT(unmerge),
        // tables
        SLOT(tabledef_count), SLOT(get_tabledef_name), SLOT(set_tabledef_name), SLOT(get_tabledef),
        SLOT(get_tabledef_by_name), SLOT(add_tabledef), SLOT(delete_tabledef),
        // outlines
        SLOT(group_rows), SLOT(ungroup_rows), SLOT(group_cols), SLOT(ungroup_cols), SLOT(row_outline_level),
        SLOT(col_outline_level), SLOT(max_row_outline_level), SLOT(max_col_outline_level),
        SLOT(delete_row_outline), SLOT(delete_col_outline), SLOT(group_summary_below),
        SLOT(set_group_summary_below), SLOT(group_summary_right), SLOT(set_group_summary_right),
        // hyperlinks
        SLOT(add_hyperlink), SLOT(hyperlink_num), SLOT(hyperlink_index), SLOT(hyperlink), SLOT(delete_hyperlink),
        // protection
        SLOT(is_protected), SLOT(protect), SLOT(unprotect), SLOT(protect_range), SLOT(set_editable_range),
        SLOT(editable_range_count), SLOT(get_editable_range), SLOT(delete_editable_range),
        // view
        SLOT(zoom), SLOT(set_zoom), SLOT(right_to_left), SLOT(set_right_to_left), SLOT(topleft_cell),
        SLOT(set_topleft_cell), SLOT(active_cell), SLOT(set_active_cell), SLOT(split_cell), SLOT(set_split_cell),
        SLOT(display_gridlines), SLOT(set_display_gridlines),
        // page breaks
        SLOT(row_break_count), SLOT(row_break), SLOT(set_row_break), SLOT(col_break_count), SLOT(col_break),
        SLOT(set_col_break),
        // printing
        SLOT(print_gridlines), SLOT(set_print_gridlines), SLOT(print_headings), SLOT(set_print_headings),
        SLOT(h_centered_printing), SLOT(set_h_centered_printing), SLOT(v_centered_printing),
        SLOT(set_v_centered_printing), SLOT(left_margin), SLOT(set_left_margin), SLOT(right_margin),
        SLOT(set_right_margin), SLOT(top_margin), SLOT(set_top_margin), SLOT(bottom_margin),
        SLOT(set_bottom_margin), SLOT(header_margin), SLOT(set_header_margin), SLOT(footer_margin),
        SLOT(set_footer_margin), SLOT(paper), SLOT(set_paper), SLOT(print_scale), SLOT(set_print_scale),
        SLOT(page_orientation), SLOT(set_page_orientation), SLOT(print_errors), SLOT(set_print_errors),
        SLOT(fit_page_height), SLOT(set_fit_page_height), SLOT(fit_page_width), SLOT(set_fit_page_width),
        SLOT(page_header), SLOT(set_page_header), SLOT(page_footer), SLOT(set_page_footer),
    };
    // The loop below takes its bound from the list itself, so an entry lost from the end would go
    // unnoticed without this count. Slots 0 to 165 make 166 entries.
    ASSERT_EQ(slots.size(), 166u);
    // EXPECT lets the loop go on after a mismatch, so the pattern shows the cause. Two swapped
    // operations give two failures, while one inserted in the interface makes each later slot one
    // too high, and the first failure marks the place.
    for (std::size_t k = 0; k < slots.size(); ++k) EXPECT_EQ(slots[k], static_cast<long>(k)) << "operation " << k;
#endif
}

#undef SLOT

}  // namespace
