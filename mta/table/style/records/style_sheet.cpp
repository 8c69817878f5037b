/*
 * Moves style sheets and table styles member by member so that the source's strings and containers
 * end up empty, not merely valid. The move constructors start from an empty object and hand over
 * to the move assignments, so a new member has to be added there once.
 */
#include "mta/table/style/records/style_sheet.h"

namespace kiv::mta {

namespace {
template <class T>
void move_out(T& to, T& from) {
    // A moved-from string or vector has unspecified content, hence the clear.
    to = std::move(from);
    from.clear();
}
}  // namespace

table_styles::table_styles(table_styles&& other) noexcept { *this = std::move(other); }

table_styles& table_styles::operator=(table_styles&& other) noexcept {
    if (this == &other) return *this;
    move_out(defaultTableStyle, other.defaultTableStyle);
    move_out(defaultPivotStyle, other.defaultPivotStyle);
    move_out(styles, other.styles);
    return *this;
}

style_sheet::style_sheet() { cellStyles.max_load_factor(1.0f); }
style_sheet::~style_sheet() = default;

style_sheet::style_sheet(style_sheet&& other) noexcept : style_sheet() { *this = std::move(other); }

style_sheet& style_sheet::operator=(style_sheet&& other) noexcept {
    // Without this check a self-move would end in clear() and lose the content.
    if (this == &other) return *this;
    move_out(colors.indexedColors, other.colors.indexedColors);
    move_out(colors.mruColors, other.colors.mruColors);
    numFmts = std::move(other.numFmts);
    move_out(fonts, other.fonts);
    move_out(borders, other.borders);
    move_out(fills, other.fills);
    move_out(cellStyleXfs, other.cellStyleXfs);
    move_out(cellXfs, other.cellXfs);
    move_out(cellStyles, other.cellStyles);
    move_out(dxfs, other.dxfs);
    tableStyles = std::move(other.tableStyles);
    move_out(extLst, other.extLst);
    return *this;
}

}  // namespace kiv::mta
