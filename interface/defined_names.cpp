#include "interface/defined_names.h"

#include <string>
#include <string_view>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace kiv::interface_detail {

namespace {

// Entries of the manager are counted from 0; a negative index is outside.
bool has_index(const mta::Table& table, int index) {
    return index >= 0 && static_cast<unsigned long>(index) < table.get_defined_name_manager().size();
}

// The view of a whole stored text, or null when it is empty.
const char* text_or_null(std::string_view text) { return text.empty() ? nullptr : text.data(); }

}  // namespace

bool define_name(mta::Table& table, const char* name, const char* expr, const char* scope) {
    if (!name) {
        add_msg("The defined name can not be empty.");
        return false;
    }
    if (!expr) {
        add_msg("The defined name expression can not be empty.");
        return false;
    }
    int local_id = -1;
    if (scope) {
        const mta::Table* sheet = table.get_table_in_group(scope);
        if (!sheet) {
            add_msg_text(std::string("No such local name: no sheet named ") + scope + ".");
            return false;
        }
        local_id = sheet->get_table_id();
    }
    // The key's view must outlive the call only; the manager copies the name.
    const std::string key_name(name);
    return table.set_defined_name(mta::defined_name_key{key_name, local_id}, expr);
}

int defined_name_count(const mta::Table& table) {
    return static_cast<int>(table.get_defined_name_manager().size());
}

const char* defined_name(const mta::Table& table, int index, bool* local) {
    if (!has_index(table, index)) return nullptr;
    const auto& names = table.get_defined_name_manager();
    const auto i = static_cast<unsigned long>(index);
    if (local) *local = names.get_local_id(i) != -1;
    return text_or_null(names.get_name(i));
}

const char* defined_name_scope(const mta::Table& table, int index) {
    if (!has_index(table, index)) return nullptr;
    const int local_id = table.get_defined_name_manager().get_local_id(static_cast<unsigned long>(index));
    if (local_id == -1) return nullptr;
    const mta::Table* sheet = mta::Table::get_table(local_id);
    return sheet && !sheet->get_name().empty() ? sheet->get_name().c_str() : nullptr;
}

const char* defined_name_expr(const mta::Table& table, int index) {
    if (!has_index(table, index)) return nullptr;
    return text_or_null(table.get_defined_name_manager().get_expr(static_cast<unsigned long>(index)));
}

void delete_defined_name(mta::Table& table, int index) {
    if (!has_index(table, index)) return;
    auto& names = table.get_defined_name_manager();
    const auto i = static_cast<unsigned long>(index);
    // The key's name views the entry that remove() erases: copy it first.
    const std::string name(names.get_name(i));
    names.remove(mta::defined_name_key{name, names.get_local_id(i)});
}

}  // namespace kiv::interface_detail
