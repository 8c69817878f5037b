// A store of the texts that text cells index. Each workbook has one (its
// cells hold indexes into it, and it dies with the workbook); tables outside
// a workbook use the process-wide one, Table::m_shared_strings. Each
// distinct text (plain or rich) is kept once; an entry never moves, so views
// and pointers handed out stay valid while the entry lives. Safe to use from
// several threads: appends are exclusive, reads are shared.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "mta/table/cell/rich_text.h"
#include "mta/types/cell_types.h"

namespace kiv::mta {

class shared_strings_t {
public:
    shared_strings_t();
    ~shared_strings_t();
    shared_strings_t(const shared_strings_t&) = delete;
    shared_strings_t& operator=(const shared_strings_t&) = delete;

    // The index of the plain entry holding `text`, added when new (an
    // existing entry keeps its space setting).
    int add(xml_space_enum space, std::string_view text);
    // add() of each text with its space setting, the results into
    // indexes: one lock for the texts already held, their lookups
    // overlapping in memory (best with many texts at once).
    void add_many(const std::string_view* texts, const xml_space_enum* spaces, std::size_t count, int* indexes);
    // The index of a rich entry equal to `rt`; a new entry takes rt's runs
    // over (rt is left without runs).
    int add_rich_text(rich_text& rt);
    // A new entry of its own for a text that carries phonetic runs
    // (`phonetic`: the XML of its rPh elements and phoneticPr as read),
    // never shared with another add, so that equal texts keep their own
    // readings: plain when `rich` is null, else rich (taking its runs over).
    int add_with_phonetic(xml_space_enum space, std::string_view text, rich_text* rich, std::string phonetic);
    // Drops one use of the entry; an unused entry frees its slot for reuse.
    void remove(int index);
    // The entry's text (and its space setting through `space`); an empty
    // view for a bad index.
    std::string_view get_string(int index, xml_space_enum* space = nullptr) const;
    // The texts of `count` entries at once (an empty view for a bad index),
    // under one lock and with the entries loaded ahead of the reads.
    void get_strings(const int* indexes, std::size_t count, std::string_view* out) const;
    // The phonetic XML of the entry; empty for an entry without and for a bad index.
    std::string_view get_phonetic(int index) const;
    // The entry's rich text; null for a plain entry or a bad index.
    const rich_text* get_rich_text(int index) const;
    bool is_richtext(int index) const;
    // The number of distinct (text, kind) keys.
    unsigned long size() const;
    // The number of stores alive in the process.
    static long live_stores();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
