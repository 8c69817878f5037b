// Helpers shared by the package tests.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/source/xml/sxml_parser.h"

namespace package_test {

// Runs f and returns the message of the exception of type E it throws.
template <typename E, typename F>
std::string thrown_text(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (...) {
        return "<another exception>";
    }
    return "<nothing thrown>";
}

// Parses a whole XML text with the loader's parser flags through the handler.
// Returns the parser's current node at the end.
inline kiv::xml::sxml::xml_node_t* parse_text(kiv::xml::sxml::sxml_parser& parser, std::string_view text,
                                              const kiv::xml::sxml::SXML_NODE_HANDLER& handler) {
    parser.init();
    kiv::xml::sxml::xml_node_t* current = nullptr;
    parser.finish("test.xml", text.data(), text.size(), current, handler);
    return current;
}

// A folder of its own under the system's temporary folder, removed at the end.
class temp_dir_t {
public:
    temp_dir_t() {
        // A folder left by an earlier process of the same id is not reused.
        std::random_device random;
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("kiv_package_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++) + "_" +
                     std::to_string(random()));
        } while (!std::filesystem::create_directories(path_));
    }
    ~temp_dir_t() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

}  // namespace package_test
