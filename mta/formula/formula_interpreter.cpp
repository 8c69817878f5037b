#include "mta/formula/formula_interpreter.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "mta/formula/formula_cell.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/table/formula_model/model_context.h"

namespace kiv::mta::formula {

namespace {

constexpr int now_function = 321;

// One end of a reference as seen from the formula's cell: relative parts
// unwrapped around the sheet, a reference without a sheet on the cell's own.
ref_t resolved_end(const ref_t& r, const coord_t& origin) {
    return ref_t{r.table_id == 0 ? origin.table_id : r.table_id, designated_row(r, origin), designated_col(r, origin),
                 true, false, false};
}

range_t ordered(ref_t a, ref_t b) {
    if (a.row > b.row) std::swap(a.row, b.row);
    if (a.col > b.col) std::swap(a.col, b.col);
    if (a.table_id > b.table_id) std::swap(a.table_id, b.table_id);
    return range_t{a, b};
}

bool same_key(const defined_name_key& a, const defined_name_key& b) {
    return a.local_sheet_id == b.local_sheet_id && a.name == b.name;
}

}  // namespace

struct formula_interpreter::impl {
    impl(formula_cell& c) : context(c.get_context()), cell(c) {}

    model_context& context;
    formula_cell& cell;
    std::vector<const token_t*> tokens;    // the cell's tokens with names expanded
    std::vector<token_t> reference_tokens;
    int error = 0;
    std::deque<token_t> extra_tokens;      // stable addresses for the value stack
    std::deque<const token_t*> value_stack;

    void init() {
        value_stack.clear();
        reference_tokens.clear();
        extra_tokens.clear();
        tokens.clear();
        if (cell.get_tokens().empty()) return;
        expand_tokens(cell.get_tokens());
    }

    void push_extra_token(token_t&& token) {
        extra_tokens.push_back(std::move(token));
        value_stack.push_front(&extra_tokens.back());
    }

    // Names are replaced by their tokens, recursively; a name met again
    // inside its own expansion becomes #REF! instead of expanding forever.
    void expand_tokens(const std::vector<token_t>& source) {
        struct frame_t {
            const std::vector<token_t>* list;
            std::size_t next;
            defined_name_key key;
        };
        std::vector<frame_t> frames{{&source, 0, {}}};
        while (!frames.empty()) {
            frame_t& frame = frames.back();
            if (frame.next == frame.list->size()) {
                frames.pop_back();
                continue;
            }
            const token_t& token = (*frame.list)[frame.next++];
            if (token.get_opcode() != opcode_t::defined_name) {
                tokens.push_back(&token);
                continue;
            }
            const auto& key = std::get<defined_name_key>(token.get_value());
            const bool repeat = std::any_of(frames.begin() + 1, frames.end(),
                                            [&key](const frame_t& f) { return same_key(f.key, key); });
            if (repeat) {
                error = 4;
                push_extra_token(token_t(formula_error(err::formula_error_enum::ref, "circular name")));
                continue;
            }
            const std::vector<token_t>* named = context.get_tokens_for_defined_name(key);
            if (!named) {
                error = 4;
                push_extra_token(token_t(formula_error(err::formula_error_enum::ref, "undefined name")));
                continue;
            }
            frames.push_back(frame_t{named, 0, key});  // `frame` is not used past this point
        }
    }

    void add_reference(const range_t& range) { reference_tokens.emplace_back(range); }

    void reference(const token_t& token) {
        const ref_t& r = std::get<ref_t>(token.get_value());
        const ref_t end = resolved_end(r, cell.get_position());
        add_reference(range_t{end, end});
    }

    void range(const token_t& token) {
        const range_t& r = std::get<range_t>(token.get_value());
        add_reference(ordered(resolved_end(r.first, cell.get_position()), resolved_end(r.last, cell.get_position())));
    }

    void table_ref(const token_t& token) {
        const auto& t = std::get<tabledef_ref>(token.get_value());
        const coord_t& at = cell.get_position();
        for (const range_t& r : context.get_table_ref_range(at, t.table_name, t.item, t.first_column, t.last_column)) {
            ref_t a = r.first;
            ref_t b = r.last;
            if (a.table_id == 0) a.table_id = at.table_id;
            if (b.table_id == 0) b.table_id = at.table_id;
            a.marker = b.marker = true;
            a.row_abs = a.col_abs = b.row_abs = b.col_abs = false;
            add_reference(ordered(a, b));
        }
    }

    void get_reference_tokens() {
        init();
        for (const token_t* token : tokens) {
            switch (token->get_opcode()) {
                case opcode_t::function:
                    if (!cell.is_volatile() &&
                        static_cast<int>(std::get<function_opcode_t>(token->get_value())) == now_function) {
                        cell.set_volatile__();
                    }
                    break;
                case opcode_t::reference: reference(*token); break;
                case opcode_t::range: range(*token); break;
                case opcode_t::table_ref: table_ref(*token); break;
                default: break;
            }
        }
        cell.put_reference_tokens(reference_tokens);
    }
};

formula_interpreter::formula_interpreter(formula_cell& cell) : impl_(std::make_unique<impl>(cell)) {}

formula_interpreter::~formula_interpreter() = default;

void formula_interpreter::get_reference_tokens() {
    if (impl_->cell.get_status() == formula_status_enum::excluded) return;
    impl_->get_reference_tokens();
}

int formula_interpreter::get_error() const { return impl_->error; }

}  // namespace kiv::mta::formula
