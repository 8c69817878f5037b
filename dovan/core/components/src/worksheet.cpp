/*
 * Keeps the sheet-level records of a worksheet part and routes the part's XML: the active
 * worktable is offered nodes first, a reader gets what it skips. Zoom, direction and tab selection
 * act on the first view of workbook view 0, while cells and panes act on the front view; setters
 * add a default view where they need one. The worktables belong to child parts, so the list and
 * active_ here hold plain pointers, and the one added last is active. Once the nodes are read,
 * after_loading__ passes the hyperlink relationships on and lets each worktable finish.
 */
#include "dovan/core/components/src/worksheet.h"

#include <iterator>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worksheet.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

constexpr const char* invalid_cell = "Invalid cell coordinate.";

// Leaves the message itself, so that a setter can return false at once, before it has changed
// anything.
bool check_cell(int row, int col) {
    if (is_valid_cell(row, col)) return true;
    add_msg(invalid_cell);
    return false;
}

sheet_view default_view() {
    sheet_view view;
    view.flags = sheet_view_flag::defaults;
    return view;
}

// Reads a stored 0 as the first row or column: 0 gives 1, 7 stays 7.
int stored_or_one(int value) { return value == 0 ? 1 : value; }

double not_negative(double value) { return value < 0 ? 0 : value; }

file_format_enum current_format(const component_base_t& component) {
    return component.get_part().get_current_file_format();
}

}  // namespace

worksheet_t::worksheet_t(xml_part_t& part) : component_base_t(part) {
    data_.row_breaks.max_load_factor(1.0f);
    data_.col_breaks.max_load_factor(1.0f);
    init_worksheet__();
}

worksheet_t::~worksheet_t() = default;

status_t worksheet_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (is_part_end_(node)) {
        // The reader tells how many values of the part it left out.
        if (reader_) reader_->assign_node(node);
        // The reader has seen the closing element by now. Clearing reading_ with it lets a later
        // first node choose format and reader afresh.
        reader_.reset();
        reading_ = false;
        // The worktable's answer to the closing element is not used: the part is done either way.
        if (active_) active_->assign_node_(node);
        return status_t::done;
    }
    // The part's first node settles how the part is read.
    if (!reading_) {
        reading_ = true;
        // Kept for the whole part, so that later nodes and read_content_ are routed by the same
        // format as the first node.
        reading_format_ = current_format(*this);
        // The worktable has to exist before the first node is offered below. Its rectangle is
        // empty at this point.
        if (reading_format_ != file_format_enum::grid && !active_) add_worktable(Rect<long long>{});
        // A registered maker goes before the built-in reader, whatever the format. With no maker,
        // only xlsx gets a reader; in other formats a node the worktable skips is answered
        // skipped.
        if (const auto make = get_part_reader_makers().worksheet)
            reader_ = make(*this);
        else if (reading_format_ == file_format_enum::xlsx)
            reader_ = std::make_unique<assign_for_worksheet_t>(*this);
    }
    const file_format_enum format = reading_format_;
    if (format != file_format_enum::grid && active_) {
        const status_t answer = active_->assign_node_(node);
        // Only skipped passes the node on to the reader; any other answer means the worktable has
        // dealt with it.
        if (answer != status_t::skipped) return answer;
    }
    return reader_ ? reader_->assign_node(node) : status_t::skipped;
}

size_t worksheet_t::read_content_(const xml::sxml::xml_node_t* element, const char* text, size_t length) {
    // The same conditions under which assign_node_ offers nodes to the worktable; outside them
    // nothing is taken and the answer is 0.
    if (!reading_ || reading_format_ == file_format_enum::grid || !active_) return 0;
    return active_->read_content_(element, text, length);
}

void worksheet_t::Update(context_t& context) { broadcast(context); }

// ---- views ----

sheet_view* worksheet_t::main_view__() {
    for (sheet_view& view : data_.views)
        if (view.workbookViewId == 0) return &view;
    return nullptr;
}

// Casting const away is sound here because the other overload only searches and changes nothing.
const sheet_view* worksheet_t::main_view__() const { return const_cast<worksheet_t*>(this)->main_view__(); }

int worksheet_t::zoom() const {
    const sheet_view* view = main_view__();
    return view ? clamped__(view->zoomScale) : 0;
}

void worksheet_t::set_zoom(int scale) {
    if (sheet_view* view = main_view__()) {
        // An existing view changes its current zoom only and keeps its zoomScaleNormal; a view
        // made below gets both.
        view->zoomScale = scale;
        return;
    }
    sheet_view view = default_view();
    view.zoomScale = scale;
    view.zoomScaleNormal = scale;
    // Inserted at the front, the new view also becomes the one that the cell and pane methods use.
    // The insertion invalidates pointers and references to the other views.
    data_.views.insert(data_.views.begin(), std::move(view));
}

bool worksheet_t::right_to_left() const {
    const sheet_view* view = main_view__();
    return view && (view->flags & sheet_view_flag::rightToLeft);
}

void worksheet_t::set_right_to_left(bool value) {
    sheet_view* view = main_view__();
    if (!view) {
        data_.views.insert(data_.views.begin(), default_view());
        view = &data_.views.front();
    }
    // The complement is computed as an int, so the mask is cast back to the 16 bits of the flags.
    if (value)
        view->flags |= sheet_view_flag::rightToLeft;
    else
        view->flags &= static_cast<uint16_t>(~sheet_view_flag::rightToLeft);
}

bool worksheet_t::tab_selected() const {
    const sheet_view* view = main_view__();
    return view && (view->flags & sheet_view_flag::tabSelected);
}

void worksheet_t::set_tab_selected(bool value) {
    sheet_view* view = main_view__();
    if (!view) {
        // Without a main view the tab already reads as not selected, so clearing needs no new
        // view.
        if (!value) return;
        data_.views.insert(data_.views.begin(), default_view());
        view = &data_.views.front();
    }
    if (value)
        view->flags |= sheet_view_flag::tabSelected;
    else
        view->flags &= static_cast<uint16_t>(~sheet_view_flag::tabSelected);
}

void worksheet_t::topleft_cell(int* row, int* col) const {
    const coord_t cell = data_.views.empty() ? coord_t{} : data_.views.front().topLeftCell;
    if (row) *row = stored_or_one(cell.row);
    if (col) *col = stored_or_one(cell.col);
}

bool worksheet_t::set_topleft_cell(int row, int col) {
    if (!check_cell(row, col)) return false;
    if (data_.views.empty()) init_worksheet__();
    data_.views.front().topLeftCell.row = row;
    data_.views.front().topLeftCell.col = col;
    return true;
}

void worksheet_t::active_cell(int* row, int* col) const {
    int r = 0;
    int c = 0;
    if (!data_.views.empty() && !data_.views.front().selections.empty()) {
        r = stored_or_one(data_.views.front().selections.front().active_row);
        c = stored_or_one(data_.views.front().selections.front().active_col);
    }
    if (row) *row = r;
    if (col) *col = c;
}

bool worksheet_t::set_active_cell(int row, int col) {
    if (!check_cell(row, col)) return false;
    if (data_.views.empty()) init_worksheet__();
    auto& selections = data_.views.front().selections;
    // The active cell lives in a selection, so a view without one gets its first here.
    if (selections.empty()) selections.emplace_back();
    selections.front().active_row = row;
    selections.front().active_col = col;
    return true;
}

namespace {

// The row or column after `count` frozen ones (a count as a file may give it).
int after_frozen(double count) {
    // The upper bound is 1048576, the sheet's row limit, and is tested before the cast so that a
    // huge count cannot overflow the int. A count of 2 gives 3; 0.5, a negative count or NaN gives
    // 1.
    return count >= 1 && count < 16384 * 64.0 ? static_cast<int>(count) + 1 : 1;
}

}  // namespace

void worksheet_t::split_cell(int* row, int* col) const {
    int r = 0;
    int c = 0;
    if (!data_.views.empty() && data_.views.front().pane) {
        const view_pane& pane = *data_.views.front().pane;
        if (pane.state == mta::pane_state_enum::split) {
            // A split pane's xSplit and ySplit are not counts of rows and columns, so the position
            // comes from its top-left cell.
            r = stored_or_one(pane.topLeftCell.row);
            c = stored_or_one(pane.topLeftCell.col);
        } else {
            // Frozen panes count the rows and columns they hold still.
            r = after_frozen(pane.ySplit);
            c = after_frozen(pane.xSplit);
        }
    }
    if (row) *row = r;
    if (col) *col = c;
}

bool worksheet_t::set_split(int row, int col) {
    if (!check_cell(row, col)) return false;
    if (data_.views.empty()) init_worksheet__();
    sheet_view& view = data_.views.front();
    auto& pane = view.pane;
    // The rows above the cell and the columns left of it stay in view: the
    // panes are frozen there, as the reference spreadsheet application writes
    // them, the selections in the pane that scrolls. Nothing is frozen at A1.
    mta::pane_enum active = mta::pane_enum::topLeft;
    if (row == 1 && col == 1) {
        pane.reset();
    } else {
        // The scrolling pane lies below the frozen rows, right of the frozen columns, or both.
        // Cell (3, 1) gives bottomLeft with ySplit 2 and xSplit 0, which split_cell reads back as
        // 3, 1; cell (1, 4) gives topRight with xSplit 3.
        active = row > 1 && col > 1 ? mta::pane_enum::bottomRight
                 : row > 1          ? mta::pane_enum::bottomLeft
                                    : mta::pane_enum::topRight;
        // Builds a fresh pane, so nothing of an earlier pane, such as one read from a file,
        // carries over.
        pane.emplace();
        pane->state = mta::pane_state_enum::frozen;
        pane->activePane = active;
        pane->topLeftCell.row = row;
        pane->topLeftCell.col = col;
        pane->xSplit = col - 1;
        pane->ySplit = row - 1;
    }
    // Runs for A1 too, where it returns the selections to topLeft because no other pane is left.
    for (view_selection& selection : view.selections) selection.pane = static_cast<int>(active);
    return true;
}

bool worksheet_t::display_lines() const {
    for (const sheet_view& view : data_.views)
        if (view.flags & sheet_view_flag::showGridLines) return true;
    return false;
}

void worksheet_t::set_display_lines(bool value) {
    if (data_.views.empty()) init_worksheet__();
    uint16_t& flags = data_.views.front().flags;
    if (value)
        flags |= sheet_view_flag::showGridLines;
    else
        flags &= static_cast<uint16_t>(~sheet_view_flag::showGridLines);
}

bool worksheet_t::is_hidden() const {
    // Looks at the first custom view alone; a sheet without custom views reads as not hidden.
    return !data_.custom_views.empty() && data_.custom_views.front().state != mta::sheet_state_enum::visible;
}

void worksheet_t::set_hidden(mta::sheet_state_enum state) {
    if (data_.custom_views.empty()) data_.custom_views.emplace_back();
    data_.custom_views.front().state = state;
}

// ---- page breaks ----

int worksheet_t::break_at__(const page_breaks_t& breaks, int index) {
    if (index < 0 || static_cast<size_t>(index) >= breaks.size()) {
        add_msg("Index out of range.");
        return -1;
    }
    // The index follows the hash map's iteration order, not row order, and adding a break may
    // change that order. Keys are 0-based, so key 4 answers 5.
    return std::next(breaks.begin(), index)->first + 1;
}

int worksheet_t::row_break(int index) const { return break_at__(data_.row_breaks, index); }

int worksheet_t::col_break(int index) const { return break_at__(data_.col_breaks, index); }

bool worksheet_t::set_row_break(int row, bool add) {
    if (row < 1 || row > max_rows) {
        add_msg("Row out of range.");
        return false;
    }
    if (!add) {
        // The break above row 5 has key 4. Removing a break that does not exist also succeeds.
        data_.row_breaks.erase(row - 1);
        return true;
    }
    // A break spans the sheet's columns; a sheet without a worktable uses the limits.
    const int columns = active_ ? active_->col_count() : max_cols;
    // Replaces any break already stored for the row. The span ends at the 0-based last column:
    // 16384 columns give 16383.
    data_.row_breaks[row - 1] = page_break{true, false, columns - 1, 0};
    return true;
}

bool worksheet_t::set_col_break(int col, bool add) {
    if (col < 1 || col > max_cols) {
        add_msg("Column out of range.");
        return false;
    }
    if (!add) {
        data_.col_breaks.erase(col - 1);
        return true;
    }
    const int rows = active_ ? active_->row_count() : max_rows;
    data_.col_breaks[col - 1] = page_break{true, false, rows - 1, 0};
    return true;
}

// ---- printing ----

bool worksheet_t::print_gridlines() const {
    // Both flags must be set, so a gridLines flag without gridLinesSet reads as off.
    return data_.print_options.gridLinesSet == 1 && data_.print_options.gridLines != 0;
}

// Gridlines print where both flags are on: turning them off clears
// gridLines, so that a file saved afterwards does not ask for them.
void worksheet_t::set_print_gridlines(bool value) {
    data_.print_options.gridLines = value ? 1 : 0;
    if (value) data_.print_options.gridLinesSet = 1;
}

void worksheet_t::set_left_margin(double value) { data_.page_margins.left = not_negative(value); }
void worksheet_t::set_right_margin(double value) { data_.page_margins.right = not_negative(value); }
void worksheet_t::set_top_margin(double value) { data_.page_margins.top = not_negative(value); }
void worksheet_t::set_bottom_margin(double value) { data_.page_margins.bottom = not_negative(value); }
void worksheet_t::set_header_margin(double value) { data_.page_margins.header = not_negative(value); }
void worksheet_t::set_footer_margin(double value) { data_.page_margins.footer = not_negative(value); }

bool worksheet_t::set_paper(int id) {
    if (id < 1 || id > 118) {
        add_msg("No such paper id, please refer to the paper id in enum.h.");
        return false;
    }
    data_.page_setup.paperSize = id;
    // Marks the attribute as one to be written, apart from the value itself.
    data_.page_setup.written |= page_setup_attr::paperSize;
    return true;
}

void worksheet_t::set_paper_size(int width, int height, mta::universal_measure_enum unit) {
    data_.page_setup.paper_width_unit = unit;
    data_.page_setup.paper_height_unit = unit;
    data_.page_setup.paperWidth = width;
    data_.page_setup.paperHeight = height;
    data_.page_setup.paperSize = 0;
    data_.page_setup.written |= page_setup_attr::paperSize;
}

void worksheet_t::set_print_scale(int scale) {
    // A scale outside the range is ignored without a message, and the earlier one stays.
    if (scale >= 10 && scale <= 400) data_.page_setup.scale = scale;
}

void worksheet_t::set_page_flag__(uint8_t bit, bool value) {
    if (value)
        data_.page_setup.flags |= bit;
    else
        data_.page_setup.flags &= static_cast<uint8_t>(~bit);
}

void worksheet_t::set_print_copies(int value) {
    if (value > 0) data_.page_setup.copies = value;
}
void worksheet_t::set_first_page_number(int value) {
    if (value > 0) data_.page_setup.firstPageNumber = value;
}
bool worksheet_t::set_pages_fit__(bool width, int value) {
    if (value < 0) {
        add_msg("The number of pages to fit to cannot be negative.");
        return false;
    }
    // The conditional below picks the field to assign to, so one body serves both width and
    // height.
    page_setup_t& setup = data_.page_setup;
    (width ? setup.fitToWidth : setup.fitToHeight) = value;
    // Written even at the format's default of 1: other programs read a
    // missing count as unset. Without fitToPage on the sheet no program
    // fits the sheet to pages at all.
    setup.written |= width ? page_setup_attr::fitToWidth : page_setup_attr::fitToHeight;
    // The fitToPage switch sits in the worktable's sheet properties, which may have to be created
    // first. With no active worktable only the page count is stored.
    if (active_) {
        auto& properties = active_->get_data().sheet_pr;
        if (!properties) properties.emplace();
        properties->fitToPage = true;
    }
    return true;
}
bool worksheet_t::set_h_pages_fit(int value) { return set_pages_fit__(true, value); }
bool worksheet_t::set_v_pages_fit(int value) { return set_pages_fit__(false, value); }
void worksheet_t::set_h_print_dpi(int value) {
    if (value > 71) data_.page_setup.horizontalDpi = value;
}
void worksheet_t::set_v_print_dpi(int value) {
    if (value > 71) data_.page_setup.verticalDpi = value;
}

// ---- worktables ----

std::string_view worksheet_t::get_name() const {
    // The name is not stored here: the parent's workbook component is asked for it with this
    // object's address. Without such a parent the name is empty.
    const xml_part_t* parent = get_part().get_parent();
    const auto* workbook = parent ? dynamic_cast<const workbook_t*>(parent->get_component()) : nullptr;
    return workbook ? workbook->get_sheet_name(static_cast<const void*>(this)) : std::string_view{};
}

worktable_t* worksheet_t::get_worktable(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (const auto& child : *get_part().get_child_parts()) {
        // A sheet has child parts of other types as well, which are passed over.
        if (child->get_type_id() != part_type::worktable) continue;
        auto* table = dynamic_cast<worktable_t*>(child->get_component());
        if (table && table->get_name() == name) return table;
    }
    return nullptr;
}

worktable_t* worksheet_t::get_worktable(int) const { return nullptr; }

worktable_t* worksheet_t::add_worktable(const Rect<long long>& rect) {
    xml_part_t* part = get_part().create_child_part(relationship_type::worktable, nullptr);
    auto* table = part ? dynamic_cast<worktable_t*>(part->get_component()) : nullptr;
    if (!table) return nullptr;
    table->set_rect(rect);
    // The sheet's cell table carries the sheet's name, which references use.
    if (table->get_name().empty()) table->set_name(get_name());
    const char* rid = part->get_read_id();
    // A part without a read id is listed under an empty string.
    worktables_.emplace_back(rid ? rid : "", table);
    // Set before the workbook is told below, so that the sheet already has its new worktable when
    // references are read again.
    active_ = table;
    // A 3-D reference whose span the sheet stands in reads its cells now.
    if (xml_part_t* parent = get_part().get_parent())
        if (auto* workbook = dynamic_cast<workbook_t*>(parent->get_component())) workbook->sheets_reordered__();
    return table;
}

size_t worksheet_t::get_link_size() const {
    size_t count = 0;
    for (const auto& child : *get_part().get_child_parts()) {
        if (child->get_type_id() != part_type::worktable) continue;
        if (auto* table = dynamic_cast<worktable_t*>(child->get_component()))
            count += table->get_hyperlink_manager().size();
    }
    return count;
}

void worksheet_t::set_table_name__(std::string_view name) {
    for (const auto& child : *get_part().get_child_parts()) {
        if (child->get_type_id() != part_type::worktable) continue;
        if (auto* table = dynamic_cast<worktable_t*>(child->get_component())) table->set_name(name);
        // Stops at the first worktable part; the names of later ones stay as they are.
        return;
    }
}

const char* worksheet_t::get_table_name__(const char* read_id) const {
    if (!read_id) return nullptr;
    for (const auto& [rid, table] : worktables_)
        if (rid == read_id) return table->get_name().c_str();
    return nullptr;
}

bool worksheet_t::after_loading__() {
    xml_part_t& part = get_part();
    if (current_format(*this) == file_format_enum::xlsx && active_) {
        // The sheet's hyperlink relationships go before the worktable's own,
        // last one first.
        std::vector<relationship_t> links;
        // These are copies, so the sheet keeps its own relationships. With links a, b, c and a
        // worktable entry w, the worktable ends up with c, b, a, w.
        for (const relationship_t& item : part.rels_items())
            if (item.type == relationship_type::hyperlink) links.push_back(item);
        auto& target = active_->get_part().rels_items();
        target.insert(target.begin(), std::make_move_iterator(links.rbegin()), std::make_move_iterator(links.rend()));
    }
    for (const auto& child : *part.get_child_parts()) {
        if (child->get_type_id() != part_type::worktable) continue;
        auto* table = dynamic_cast<worktable_t*>(child->get_component());
        // The first failure ends the loop, and the worktables after it are not finished.
        if (table && !table->after_loading__()) return false;
    }
    return true;
}

void worksheet_t::combine_all_tables_() {
    std::vector<const mta::Table*> tables;
    tables.reserve(worktables_.size());
    for (const auto& [rid, table] : worktables_) tables.push_back(table);
    (void)mta::Table::combine(tables);
}

// Appends without looking, so the setters call it only when there are no views.
void worksheet_t::init_worksheet__() { data_.views.push_back(default_view()); }

}  // namespace kiv
