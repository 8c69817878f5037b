#include "mta/table/cell/shared_strings.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace kiv::mta {

namespace {

struct string_item {
    long long use_count = 1;
    xml_space_enum space = xml_space_enum::___default;
    std::string text;
};

}  // namespace

struct shared_strings_t::impl {
    mutable std::shared_mutex mutex;
    std::deque<string_item> entries;
    std::unordered_map<std::string_view, int> lookup;
};

shared_strings_t::shared_strings_t() : impl_(std::make_unique<impl>()) {}
shared_strings_t::~shared_strings_t() = default;

int shared_strings_t::add(xml_space_enum space, std::string_view text) {
    std::unique_lock lock(impl_->mutex);
    if (auto it = impl_->lookup.find(text); it != impl_->lookup.end()) {
        ++impl_->entries[static_cast<std::size_t>(it->second)].use_count;
        return it->second;
    }
    const int index = static_cast<int>(impl_->entries.size());
    impl_->entries.push_back(string_item{1, space, std::string(text)});
    impl_->lookup.emplace(impl_->entries.back().text, index);
    return index;
}

std::string_view shared_strings_t::get_string(int index, xml_space_enum* space) const {
    std::shared_lock lock(impl_->mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= impl_->entries.size()) return {};
    const auto& item = impl_->entries[static_cast<std::size_t>(index)];
    if (space) *space = item.space;
    return item.text;
}

unsigned long shared_strings_t::size() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->lookup.size();
}

}  // namespace kiv::mta
