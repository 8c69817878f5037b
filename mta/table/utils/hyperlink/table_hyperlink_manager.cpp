#include "mta/table/utils/hyperlink/table_hyperlink_manager.h"

#include "mta/table/table.h"

namespace kiv::mta {

bool table_hyperlink_manager::add_link__(const range_t& range, std::string_view text, bool parse, bool external) {
    if (!table_->valid_range(range)) return false;
    if (parse) {
        const auto tokens = table_->get_formula_model().parse_formula_expr(coord_t{0, 1, 1}, text, false);
        bool internal = false;
        if (tokens.size() == 1) {
            const auto kind = tokens.front().get_opcode();
            internal = kind == formula::opcode_t::reference || kind == formula::opcode_t::range ||
                       kind == formula::opcode_t::defined_name;
        }
        external = !internal;
    }
    links_.push_back(Hyperlink{range, external ? "yes" : "", "", std::string(text), ""});
    return true;
}

}  // namespace kiv::mta
