// Helpers shared by the document tests: a blank workbook with sheets and
// their worktables, the last message, and parsed-node chains for routing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"

namespace document_test {

// The start of every relationship type of the package.
inline const std::string S = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A range of cells without a table id.
inline kiv::range_t range(int r1, int c1, int r2, int c2) { return {{0, r1, c1}, {0, r2, c2}}; }

inline std::string last_message() { return kiv::runtime_message::get().text(); }

// Clears the last message so that a test sees only what its call leaves.
inline void clear_message() { kiv::add_msg(""); }

// A row or column edit through the cell table.
struct table_edit_t {
    enum { insert_row, delete_row, insert_col, delete_col } kind;
    int a, b, c, d;  // band ends, then the line and count (insertions) or the lines (deletions)

    bool apply(kiv::worktable_t& t) const {
        switch (kind) {
            case insert_row: return t.insert_row(a, b, c, d);
            case delete_row: return t.delete_row(a, b, c, d);
            case insert_col: return t.insert_col(a, b, c, d);
            case delete_col: return t.delete_col(a, b, c, d);
        }
        return false;
    }
};

// A blank document with the named sheets, each with its worktable.
struct book_t {
    kiv::xml_document_t doc;
    kiv::workbook_t* wb = nullptr;

    explicit book_t(std::vector<std::string> names = {}) {
        doc.set_current_file_format(kiv::file_format_enum::grid);
        doc.create_blank_document();
        wb = doc.get_workbook();
        for (const auto& name : names) add(name);
    }
    kiv::worksheet_t* add(std::string_view name) {
        kiv::worksheet_t* sheet = wb->add_worksheet(name, static_cast<size_t>(-1));
        if (sheet) sheet->add_worktable(kiv::Rect<long long>{});
        return sheet;
    }
    kiv::worksheet_t* sheet(size_t i) const { return wb->get_worksheet(i); }
    kiv::worktable_t* table(size_t i) const { return sheet(i)->get_active_worktable(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : wb->get_sheets()) out.push_back(entry.name);
        return out;
    }
};

// A chain of element nodes root > a > b ... as the parser links them; the
// last element is the node handed to a component.
struct node_chain_t {
    std::vector<std::unique_ptr<kiv::xml::sxml::xml_node_t>> nodes;
    std::vector<std::string> names;

    explicit node_chain_t(std::vector<std::string> path) : names(std::move(path)) {
        kiv::xml::sxml::xml_node_t* parent = nullptr;
        for (auto& name : names) {
            auto node = std::make_unique<kiv::xml::sxml::xml_node_t>();
            node->type = parent ? 1 : 0;
            node->status = 2;
            node->name = name.data();
            node->parent = parent;
            parent = node.get();
            nodes.push_back(std::move(node));
        }
    }
    const kiv::xml::sxml::xml_node_t* leaf() const { return nodes.back().get(); }
    const kiv::xml::sxml::xml_node_t* root() const { return nodes.front().get(); }
    // The root reported closed: the end of the part.
    const kiv::xml::sxml::xml_node_t* end() {
        nodes.front()->closed = 1;
        return nodes.front().get();
    }
};

}  // namespace document_test
