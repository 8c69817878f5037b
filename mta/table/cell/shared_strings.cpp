#include "mta/table/cell/shared_strings.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kiv::mta {

namespace {

struct string_item {
    long long use_count = 1;
    xml_space_enum space = xml_space_enum::___default;
    std::string text;
    std::unique_ptr<rich_text> rich;
};

struct string_key {
    std::string_view text;
    bool rich;
};

struct equal_func {
    bool operator()(const string_key& a, const string_key& b) const {
        return a.rich == b.rich && a.text == b.text;
    }
};

// 64-bit FNV-1a over the bytes, then mixed with a constant for the kind.
struct hash_func {
    std::uint64_t offset_basis = 14695981039346656037ull;
    std::uint64_t prime = 1099511628211ull;
    std::size_t operator()(const string_key& k) const {
        std::uint64_t h = offset_basis;
        for (unsigned char c : k.text) {
            h ^= c;
            h *= prime;
        }
        const std::uint64_t kind = k.rich ? 0x13c6ef372ull : 0x108416020ull;
        h ^= (h << 6) + (h >> 2) + kind;
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

struct shared_strings_t::impl {
    mutable std::shared_mutex mutex;
    std::unordered_set<std::uint64_t> free_indexes;
    std::deque<string_item> entries;
    std::unordered_map<string_key, int, hash_func, equal_func> lookup;

    impl() {
        free_indexes.max_load_factor(1.0f);
        lookup.max_load_factor(1.0f);
    }

    bool valid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < entries.size(); }

    // Called with the mutex held exclusively.
    int append__(string_item&& item) {
        int index;
        if (!free_indexes.empty()) {
            const auto it = free_indexes.begin();
            index = static_cast<int>(*it);
            free_indexes.erase(it);
            entries[static_cast<std::size_t>(index)] = std::move(item);
        } else {
            index = static_cast<int>(entries.size());
            entries.push_back(std::move(item));
        }
        const auto& slot = entries[static_cast<std::size_t>(index)];
        lookup.emplace(string_key{slot.text, slot.rich != nullptr}, index);
        return index;
    }
};

shared_strings_t::shared_strings_t() : impl_(std::make_unique<impl>()) {}
shared_strings_t::~shared_strings_t() = default;

int shared_strings_t::add(xml_space_enum space, std::string_view text) {
    {
        std::shared_lock lock(impl_->mutex);
        if (auto it = impl_->lookup.find(string_key{text, false}); it != impl_->lookup.end()) return it->second;
    }
    std::unique_lock lock(impl_->mutex);
    // Another thread may have added it between the two locks.
    if (auto it = impl_->lookup.find(string_key{text, false}); it != impl_->lookup.end()) return it->second;
    return impl_->append__(string_item{1, space, std::string(text), nullptr});
}

int shared_strings_t::add_rich_text(rich_text& rt) {
    const std::string_view joined = rt.get_string();
    const std::string text(joined.substr(0, std::min(joined.size(), std::strlen(joined.data()))));
    std::unique_lock lock(impl_->mutex);
    if (auto it = impl_->lookup.find(string_key{text, true}); it != impl_->lookup.end()) {
        const auto& entry = impl_->entries[static_cast<std::size_t>(it->second)];
        if (entry.rich && *entry.rich == rt) return it->second;
    }
    return impl_->append__(
        string_item{1, xml_space_enum::___default, text, std::make_unique<rich_text>(std::move(rt))});
}

void shared_strings_t::remove(int index) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->valid(index)) return;
    auto& entry = impl_->entries[static_cast<std::size_t>(index)];
    if (--entry.use_count > 0) return;
    auto it = impl_->lookup.find(string_key{entry.text, entry.rich != nullptr});
    if (it != impl_->lookup.end() && it->second == index) impl_->lookup.erase(it);
    entry.text.clear();
    entry.rich.reset();
    impl_->free_indexes.insert(static_cast<std::uint64_t>(index));
}

std::string_view shared_strings_t::get_string(int index, xml_space_enum* space) const {
    std::shared_lock lock(impl_->mutex);
    if (!impl_->valid(index)) return {};
    const auto& item = impl_->entries[static_cast<std::size_t>(index)];
    if (space) *space = item.space;
    return item.text;
}

const rich_text* shared_strings_t::get_rich_text(int index) const {
    std::shared_lock lock(impl_->mutex);
    if (!impl_->valid(index)) return nullptr;
    return impl_->entries[static_cast<std::size_t>(index)].rich.get();
}

bool shared_strings_t::is_richtext(int index) const { return get_rich_text(index) != nullptr; }

unsigned long shared_strings_t::size() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->lookup.size();
}

}  // namespace kiv::mta
