#include "mta/table/table/table_registry.h"

#include <mutex>
#include <unordered_map>

#include "mta/formula/formula_cell_register.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

struct entry_t {
    Table* table;
    int document_id;
    int group_id;
};

}  // namespace

struct table_registry_t::impl {
    // Documents are worked on from different threads: every operation takes the lock.
    mutable std::mutex mutex;
    std::unordered_map<int, entry_t> tables;
    std::unordered_map<int, std::unique_ptr<style_manager_t>> style_managers;
    std::unordered_map<int, std::unique_ptr<defined_name_manager>> name_managers;
    std::unordered_map<int, std::unique_ptr<image::table_image_manager>> image_managers;
    std::unordered_map<int, std::unique_ptr<formula::formula_cell_register>> formula_registers;
    int next_id = 1;
};

table_registry_t::table_registry_t() : impl_(std::make_unique<impl>()) {}

table_registry_t::~table_registry_t() {
    impl_->formula_registers.clear();
    impl_->image_managers.clear();
    impl_->name_managers.clear();
    impl_->style_managers.clear();
}

void table_registry_t::Register(Table& table, int document_id, int group_id) {
    std::lock_guard lock(impl_->mutex);
    if (table.is_registered()) return;
    const int id = impl_->next_id++;
    impl_->tables[id] = entry_t{&table, document_id, group_id};
    auto& sm = impl_->style_managers[group_id];
    if (!sm) sm = std::make_unique<style_manager_t>();
    auto& nm = impl_->name_managers[group_id];
    if (!nm) nm = std::make_unique<defined_name_manager>();
    auto& im = impl_->image_managers[group_id];
    if (!im) im = std::make_unique<image::table_image_manager>();
    table.joined_registry__(id, group_id, *sm, *nm, *im);
}

void table_registry_t::Unregister(int table_id) {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->tables.find(table_id);
    if (it == impl_->tables.end()) return;
    const int group = it->second.group_id;
    // Names scoped to the sheet carry its table id as their local sheet id.
    if (auto nm = impl_->name_managers.find(group); nm != impl_->name_managers.end()) nm->second->remove(table_id);
    if (auto im = impl_->image_managers.find(group); im != impl_->image_managers.end()) {
        im->second->remove_table_image(table_id);
    }
    impl_->tables.erase(it);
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

Table* table_registry_t::get_table(std::string_view name, int group_id) const {
    // Sheet names of a workbook differ in more than letter case.
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
            if (x != y) return false;
        }
        return true;
    };
    std::lock_guard lock(impl_->mutex);
    for (const auto& [id, e] : impl_->tables) {
        if (e.group_id == group_id && same(e.table->get_name(), name)) return e.table;
    }
    return nullptr;
}

formula::formula_cell_register& table_registry_t::formula_register(int group_id) {
    std::lock_guard lock(impl_->mutex);
    auto& reg = impl_->formula_registers[group_id];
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
