// Functions newer than the file format's first edition are stored under the
// names files give them. The table is checked against the published list
// of those names (shared/formula/future-functions.txt beside the
// repository) where that list is at hand, and for its own order otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "mta/formula/parser/function_names.h"
#include "mta/formula/parser/stored_function_names.h"

namespace {

using kiv::mta::formula::stored_function_name;
using kiv::mta::formula::stored_function_names;

std::string listed_bare_name(std::string stored) {
    for (const char* prefix : {"_xlfn.", "_xlws."})
        if (stored.rfind(prefix, 0) == 0) stored.erase(0, std::char_traits<char>::length(prefix));
    return stored;
}

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The published list, one stored name a line, "#" lines commenting; empty
// when the list is not beside the repository (KIV_TEST_DATA is its
// tests/data folder).
std::set<std::string> published_stored_names() {
    const char* data = std::getenv("KIV_TEST_DATA");
    if (!data) return {};
    const auto path = std::filesystem::path(data) / ".." / ".." / ".." / "shared" / "formula" / "future-functions.txt";
    std::ifstream in(path);
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line.front() != '#') names.insert(line);
    }
    return names;
}

TEST(StoredFunctionNames, EveryNameIsFoundInAnyCaseUnderItsStoredForm) {
    std::set<std::string> ours;
    for (std::string_view stored : stored_function_names()) {
        ours.insert(std::string(stored));
        const std::string bare = listed_bare_name(std::string(stored));
        EXPECT_EQ(stored_function_name(bare), stored);
        EXPECT_EQ(stored_function_name(ascii_lower(bare)), stored);
        // A name already prefixed is stored as it is.
        EXPECT_EQ(stored_function_name(stored), "") << stored;
    }
    const std::set<std::string> published = published_stored_names();
    if (!published.empty()) {
        EXPECT_EQ(ours, published);
    } else {
        EXPECT_GE(ours.size(), 160u);
    }
    for (const char* plain : {"SUM", "ISO.CEILING", "NETWORKDAYS.INTL", "WORKDAY.INTL", "", "CONCAT(", "XLOOKUPS"})
        EXPECT_EQ(stored_function_name(plain), "") << plain;
}

TEST(StoredFunctionNames, PrintedFunctionsTakeTheStoredPrefix) {
    using kiv::mta::formula::formula_function;
    EXPECT_EQ(formula_function::file_prefix(formula_function::function_opcode("concat")), "_xlfn.");
    EXPECT_EQ(formula_function::file_prefix(formula_function::function_opcode("FILTER")), "_xlfn._xlws.");
    EXPECT_EQ(formula_function::file_prefix(formula_function::function_opcode("WORKDAY.INTL")), "");
    EXPECT_EQ(formula_function::file_prefix(formula_function::function_opcode("SUM")), "");
}

}  // namespace
