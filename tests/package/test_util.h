// Helpers shared by the package tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/document/document.h"

namespace package_test {

// The last message store's text after loading the package; "refused: ..."
// when the load throws.
inline std::string load_messages(const std::string& path, kiv::xml_document_t& doc) {
    kiv::runtime_message::get().add_msg("");
    try {
        doc.load(path.c_str(), false);
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
    return kiv::runtime_message::get().text();
}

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

// Rewrites a 4-byte field of one entry of a zip file, in its central-directory
// header (`central` bytes in) and in its local header (`local` bytes in), as
// `change` maps the central value. False when the entry is not found.
inline bool patch_zip_entry(const std::string& path, const std::string& name, size_t central, size_t local,
                            const std::function<uint32_t(uint32_t)>& change) {
    std::string zip;
    {
        std::ifstream in(path, std::ios::binary);
        zip.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t at = std::string::npos;
    for (size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 4))
        if (zip.compare(p + 46, name.size(), name) == 0) at = p;
    if (at == std::string::npos) return false;
    uint32_t value = 0;
    std::memcpy(&value, zip.data() + at + central, 4);
    value = change(value);
    uint32_t local_at = 0;
    std::memcpy(&local_at, zip.data() + at + 42, 4);
    std::memcpy(zip.data() + at + central, &value, 4);
    std::memcpy(zip.data() + local_at + local, &value, 4);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << zip;
    return true;
}

}  // namespace package_test
