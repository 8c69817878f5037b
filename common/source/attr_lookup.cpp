#include "common/include/attr_lookup.h"

#include <cstring>

#include "common/source/xml/sxml_parser.h"

namespace kiv {

bool name_is(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

int get_value_sn(const char* text, const char** list, std::size_t count) {
    if (!text || !list) return -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (name_is(list[i], text)) return static_cast<int>(i);
    }
    return -1;
}

const char* get_attr_value(const char* name, const xml::sxml::node_attr_t* list) {
    if (!name) return nullptr;
    for (const auto* attr = list; attr; attr = attr->next) {
        if (name_is(attr->name, name)) return attr->value;
    }
    return nullptr;
}

const char* local_name_of(const char* name) {
    if (!name) return "";
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

const char* get_local_attr_value(const char* local, const xml::sxml::node_attr_t* list) {
    if (!local) return nullptr;
    for (const auto* attr = list; attr; attr = attr->next) {
        if (!attr->name) continue;
        const bool declaration =
            std::strncmp(attr->name, "xmlns", 5) == 0 && (attr->name[5] == '\0' || attr->name[5] == ':');
        if (!declaration && name_is(local_name_of(attr->name), local)) return attr->value;
    }
    return nullptr;
}

int get_attr_value(const char** names, std::size_t count, const xml::sxml::node_attr_t* list) {
    if (!names) return 0;
    int found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!names[i]) continue;
        names[i] = list ? get_attr_value(names[i], list) : nullptr;
        if (names[i]) ++found;
    }
    return found;
}

}  // namespace kiv
