// The reader of the shared-strings part (and of the inline strings of cells,
// which the sheet reader passes here with everything under their "is" element).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/cell/rich_text.h"
#include "mta/types/cell_types.h"

namespace kiv {

class shared_string_table_t;

class assign_for_shared_string_table_t final : public shared_xml_assignment {
public:
    // Fills `table` (not owned), which must outlive the reader.
    explicit assign_for_shared_string_table_t(shared_string_table_t& table);
    ~assign_for_shared_string_table_t() override;

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // Entry for every node of the part, on open and on close. A value that
    // cannot be used (an unknown xml:space, a run property that is no
    // number) is left out with a message (the entry, assign_node). A byte of a text
    // that is no part of well-formed UTF-8 is read as U+FFFD; the first item
    // of the part holding one leaves a message naming the part and the item.
    // Phonetic runs (rPh) and phoneticPr are kept with their item as read.
    // An item's plain text beside its runs (a "t" before the first "r", as
    // the schema allows) is the first run, without run properties.
    status_t assign_node__(const xml_node_t* node) override;

public:
    // Store id of the item stored last (-1 before the first): the string of the
    // inline item just completed.
    int get_last_stored_id() const { return m_last_stored_id; }
    // Position in the part of the next item.
    int get_item_index() const { return m_item_index; }
    // Whether a text of the inline item just completed held bytes that are
    // not UTF-8 (read as U+FFFD).
    bool last_inline_replaced() const { return m_last_replaced; }
    // The part its messages name, for a reader of the inline strings of a
    // sheet (the sheet's part); the shared-strings part when none is given.
    void set_part_name(std::string name) { m_part_name = std::move(name); }

    status_t assign_si(const xml_node_t* node);
    status_t assign_si_child(const xml_node_t* node);
    status_t assign_si_t(const xml_node_t* node);
    status_t assign_si_r(const xml_node_t* node);
    status_t assign_si_rPh(const xml_node_t* node);
    status_t assign_si_phoneticPr(const xml_node_t* node);
    status_t assign_r_child(const xml_node_t* node);
    status_t assign_rPr_child(const xml_node_t* node);

protected:
    // The shared-strings part.
    std::string part_name__() const override;

private:
    // Stores the inline item gathered so far straight into the string store.
    void complete_inline__();
    // Empties the gathered item.
    void reset_item__();
    // Moves the item's plain text (a "t" beside its runs) into a run without
    // run properties at the end of the runs, when it is not empty.
    void plain_text_to_run__();
    // Adds the closed element's XML to the item's phonetic XML.
    void keep_phonetic__(const xml_node_t* node);
    // The xml:space attribute of a "t" element, `current` when absent.
    static mta::xml_space_enum read_space__(const xml_node_t* node, mta::xml_space_enum current);

    shared_string_table_t* m_table;
    std::string m_part_name;  // the part messages name; empty: the shared-strings part
    mta::xml_space_enum m_space = mta::xml_space_enum::___default;
    std::string m_text;
    mta::rich_text_run m_run;
    std::unique_ptr<mta::rich_text> m_rich;
    std::string m_phonetic;  // the item's rPh and phoneticPr elements as read
    bool m_replaced = false;       // a text of the item held bytes that are not UTF-8
    bool m_last_replaced = false;  // m_replaced of the inline item completed last
    bool m_reported = false;       // the part's message about such bytes is left
    int m_item_index = 0;
    int m_last_stored_id = -1;
};

}  // namespace kiv
