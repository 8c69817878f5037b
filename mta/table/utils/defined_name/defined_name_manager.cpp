#include "mta/table/utils/defined_name/defined_name_manager.h"

#include <functional>
#include <string>
#include <unordered_map>

#include "common/include/coord.h"
#include "mta/formula/parser/token.h"

namespace kiv::mta {

namespace {

struct dn_key_ {
    std::string name;
    int local_sheet_id;
    friend bool operator==(const dn_key_&, const dn_key_&) = default;
};

struct dn_key_hash_ {
    std::size_t operator()(const dn_key_& k) const noexcept {
        std::size_t seed = 0;
        seed = hash_combine(seed, static_cast<std::int64_t>(std::hash<std::string>{}(k.name)));
        seed = hash_combine(seed, k.local_sheet_id);
        return seed;
    }
};

struct dn_entry_ {
    defined_name_prop props;
    std::string expression;
    std::vector<formula::token_t> tokens;
};

dn_key_ to_key(const defined_name_key& key) { return dn_key_{std::string(key.name), key.local_sheet_id}; }

// A view into `from` becomes the same slice of `to`; other views stay.
void rebase(std::string_view& view, std::string_view from, const std::string& to) {
    if (view.empty() || from.empty()) return;
    const char* begin = from.data();
    const char* end = begin + from.size();
    if (view.data() < begin || view.data() + view.size() > end) return;
    view = std::string_view(to).substr(static_cast<std::size_t>(view.data() - begin), view.size());
}

}  // namespace

struct defined_name_manager::impl {
    impl() { names.max_load_factor(1.0f); }

    std::unordered_map<dn_key_, dn_entry_, dn_key_hash_> names;

    const dn_entry_* find(const defined_name_key& key) const {
        auto it = names.find(to_key(key));
        return it == names.end() ? nullptr : &it->second;
    }

    auto at(unsigned long i) const {
        if (i >= names.size()) return names.end();
        return std::next(names.begin(), static_cast<std::ptrdiff_t>(i));
    }

    dn_entry_* insert(const defined_name_key& key, const defined_name_prop& props, std::string_view expression,
                      std::vector<formula::token_t>&& tokens) {
        auto [it, inserted] = names.try_emplace(to_key(key));
        if (!inserted) return nullptr;
        dn_entry_& entry = it->second;
        entry.props = props;
        entry.expression.assign(expression);
        entry.tokens = std::move(tokens);
        // The tokens' views pointed into the caller's text; the entry keeps
        // its own copy, which lives as long as the tokens.
        for (auto& token : entry.tokens) {
            auto& value = token.get_value();
            if (auto* text = std::get_if<std::string_view>(&value)) rebase(*text, expression, entry.expression);
            if (auto* name = std::get_if<defined_name_key>(&value)) rebase(name->name, expression, entry.expression);
        }
        return &entry;
    }
};

defined_name_manager::defined_name_manager() : impl_(std::make_unique<impl>()) {}

defined_name_manager::defined_name_manager(defined_name_manager&& other) noexcept
    : impl_(std::move(other.impl_)) {}

defined_name_manager::~defined_name_manager() = default;

bool defined_name_manager::name_exists(std::string_view name) const {
    for (const auto& [key, entry] : impl_->names) {
        if (key.name == name) return true;
    }
    return false;
}

bool defined_name_manager::add(const defined_name_key& key, const defined_name_prop& props,
                               std::string_view expression, std::vector<formula::token_t>&& tokens) {
    return impl_->insert(key, props, expression, std::move(tokens)) != nullptr;
}

defined_name_prop* defined_name_manager::add(const defined_name_key& key, std::string_view expression,
                                             std::vector<formula::token_t>&& tokens) {
    dn_entry_* entry = impl_->insert(key, defined_name_prop{}, expression, std::move(tokens));
    return entry ? &entry->props : nullptr;
}

bool defined_name_manager::remove(const defined_name_key& key) { return impl_->names.erase(to_key(key)) > 0; }

void defined_name_manager::remove(int local_sheet_id) {
    std::erase_if(impl_->names, [local_sheet_id](const auto& item) { return item.first.local_sheet_id == local_sheet_id; });
}

bool defined_name_manager::has(const defined_name_key& key) const { return impl_->find(key) != nullptr; }

unsigned long defined_name_manager::size() const { return impl_->names.size(); }

std::string_view defined_name_manager::get_name(unsigned long i) const {
    auto it = impl_->at(i);
    return it == impl_->names.end() ? std::string_view{} : std::string_view(it->first.name);
}

int defined_name_manager::get_local_id(unsigned long i) const {
    auto it = impl_->at(i);
    return it == impl_->names.end() ? -1 : it->first.local_sheet_id;
}

std::string_view defined_name_manager::get_expr(unsigned long i) const {
    auto it = impl_->at(i);
    return it == impl_->names.end() ? std::string_view{} : std::string_view(it->second.expression);
}

std::string_view defined_name_manager::get_expr(const defined_name_key& key) const {
    const dn_entry_* entry = impl_->find(key);
    return entry ? std::string_view(entry->expression) : std::string_view{};
}

bool defined_name_manager::get_defined_name(unsigned long i, std::string_view& name, int& local_id,
                                            std::string_view& expression) const {
    auto it = impl_->at(i);
    if (it == impl_->names.end()) return false;
    name = it->first.name;
    local_id = it->first.local_sheet_id;
    expression = it->second.expression;
    return true;
}

const std::vector<formula::token_t>* defined_name_manager::get_tokens(const defined_name_key& key) const {
    const dn_entry_* entry = impl_->find(key);
    return entry ? &entry->tokens : nullptr;
}

void defined_name_manager::insert_row(const Table&, int, int, int, int) {}
void defined_name_manager::delete_row(const Table&, int, int, int, int) {}
void defined_name_manager::insert_col(const Table&, int, int, int, int) {}
void defined_name_manager::delete_col(const Table&, int, int, int, int) {}

}  // namespace kiv::mta
