#include "mta/table/table/table_registry.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "mta/formula/formula_cell_register.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

struct entry_t {
    Table* table;
    int document_id;
    int group_id;
    std::string key;  // its name as the group's name index holds it
};

// Names of one group compare without regard to the case of ASCII letters.
std::string name_key(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// What the tables of one group share.
struct group_t {
    std::unique_ptr<style_manager_t> styles;
    std::unique_ptr<defined_name_manager> names;
    std::unique_ptr<image::table_image_manager> images;
    std::unique_ptr<formula::formula_cell_register> formulas;
    std::shared_ptr<shared_strings_t> strings;
    int tables = 0;         // registered tables of the group
    bool released = false;  // its workbook is gone
    // The group's named tables by name key, so that finding a sheet by name
    // does not walk every table of every workbook.
    std::unordered_multimap<std::string, int> by_name;

    void index(const std::string& key, int id) { by_name.emplace(key, id); }
    void unindex(const std::string& key, int id) {
        const auto [first, last] = by_name.equal_range(key);
        for (auto it = first; it != last; ++it)
            if (it->second == id) {
                by_name.erase(it);
                return;
            }
    }

    // Managers go in the order images, names, styles; the formula register first.
    ~group_t() {
        formulas.reset();
        images.reset();
        names.reset();
        styles.reset();
    }
};

}  // namespace

struct table_registry_t::impl {
    // Documents are worked on from different threads: every operation takes the lock.
    mutable std::mutex mutex;
    std::unordered_map<int, entry_t> tables;
    std::unordered_map<int, std::unique_ptr<group_t>> groups;
    int next_id = 1;

    group_t& group__(int group_id) {
        auto& g = groups[group_id];
        if (!g) g = std::make_unique<group_t>();
        return *g;
    }
};

table_registry_t::table_registry_t() : impl_(std::make_unique<impl>()) {}

table_registry_t::~table_registry_t() { impl_->groups.clear(); }

void table_registry_t::Register(Table& table, int document_id, int group_id) {
    std::lock_guard lock(impl_->mutex);
    if (table.is_registered()) return;
    group_t& g = impl_->group__(group_id);
    if (!g.styles) g.styles = std::make_unique<style_manager_t>();
    if (!g.names) g.names = std::make_unique<defined_name_manager>();
    if (!g.images) g.images = std::make_unique<image::table_image_manager>();
    if (!g.strings) g.strings = std::make_shared<shared_strings_t>();
    const int id = impl_->next_id++;
    std::string key = name_key(table.get_name());
    g.index(key, id);
    impl_->tables[id] = entry_t{&table, document_id, group_id, std::move(key)};
    ++g.tables;
    table.joined_registry__(id, group_id, *g.styles, *g.names, *g.images, g.strings);
}

void table_registry_t::Unregister(int table_id) {
    std::unique_ptr<group_t> gone;  // destroyed after the lock is let go
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->tables.find(table_id);
    if (it == impl_->tables.end()) return;
    const int group = it->second.group_id;
    const std::string key = std::move(it->second.key);
    impl_->tables.erase(it);
    auto g = impl_->groups.find(group);
    if (g == impl_->groups.end()) return;
    g->second->unindex(key, table_id);
    // Names scoped to the sheet carry its table id as their local sheet id.
    if (g->second->names) g->second->names->remove(table_id);
    if (g->second->images) g->second->images->remove_table_image(table_id);
    if (--g->second->tables == 0 && g->second->released) {
        gone = std::move(g->second);
        impl_->groups.erase(g);
    }
}

void table_registry_t::release_group(int group_id) {
    std::unique_ptr<group_t> gone;
    std::lock_guard lock(impl_->mutex);
    auto g = impl_->groups.find(group_id);
    if (g == impl_->groups.end()) return;
    g->second->released = true;
    if (g->second->tables == 0) {
        gone = std::move(g->second);
        impl_->groups.erase(g);
    }
}

std::shared_ptr<shared_strings_t> table_registry_t::string_store(int group_id) {
    std::lock_guard lock(impl_->mutex);
    group_t& g = impl_->group__(group_id);
    if (!g.strings) g.strings = std::make_shared<shared_strings_t>();
    return g.strings;
}

std::size_t table_registry_t::table_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tables.size();
}

std::size_t table_registry_t::group_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->groups.size();
}

Table* table_registry_t::get_table(int table_id) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->tables.find(table_id);
    return it == impl_->tables.end() ? nullptr : it->second.table;
}

Table* table_registry_t::get_table(std::string_view name) const {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [id, e] : impl_->tables) {
        if (e.table->get_name() == name) return e.table;
    }
    return nullptr;
}

// Sheet names of a workbook differ in more than letter case; of two tables
// that share a name anyway, the one registered first answers.
Table* table_registry_t::get_table(std::string_view name, int group_id) const {
    const std::string key = name_key(name);
    std::lock_guard lock(impl_->mutex);
    const auto g = impl_->groups.find(group_id);
    if (g == impl_->groups.end()) return nullptr;
    const auto [first, last] = g->second->by_name.equal_range(key);
    int found = 0;
    for (auto it = first; it != last; ++it)
        if (found == 0 || it->second < found) found = it->second;
    const auto entry = found == 0 ? impl_->tables.end() : impl_->tables.find(found);
    return entry == impl_->tables.end() ? nullptr : entry->second.table;
}

void table_registry_t::renamed(int table_id) {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->tables.find(table_id);
    if (it == impl_->tables.end()) return;
    const auto g = impl_->groups.find(it->second.group_id);
    std::string key = name_key(it->second.table->get_name());
    if (g != impl_->groups.end()) {
        g->second->unindex(it->second.key, table_id);
        g->second->index(key, table_id);
    }
    it->second.key = std::move(key);
}

formula::formula_cell_register& table_registry_t::formula_register(int group_id) {
    std::lock_guard lock(impl_->mutex);
    auto& reg = impl_->group__(group_id).formulas;
    if (!reg) reg = std::make_unique<formula::formula_cell_register>();
    return *reg;
}

std::vector<Table*> table_registry_t::get_group_tables(int group_id) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Table*> out;
    for (const auto& [id, e] : impl_->tables) {
        if (e.group_id == group_id) out.push_back(e.table);
    }
    return out;
}

}  // namespace kiv::mta
