/*
 * Gathers the pieces of one string item from nodes that arrive one at a time, and stores the item
 * in the string table when its element closes. Each node is routed by its parent's name, and the
 * pieces collect in m_text, m_run, m_rich and m_phonetic. An item of the shared part ends in
 * assign_si and an inline "is" element in complete_inline__; both record the store id and then
 * call reset_item__. The gathering members are shared by both paths, so one item must be complete
 * before the next begins.
 */
#include "dovan/xml/xl_xml/assignment/assign_for_shared_string_table.h"

#include "common/include/errors.h"
#include "common/source/xml/xml_text.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "dovan/xml/xl_xml/enums/table_enums.h"
#include "mta/table/cell/shared_strings.h"

namespace kiv {

assign_for_shared_string_table_t::assign_for_shared_string_table_t(shared_string_table_t& table)
    : m_table(&table), m_rich(std::make_unique<mta::rich_text>()) {}

assign_for_shared_string_table_t::~assign_for_shared_string_table_t() = default;

status_t assign_for_shared_string_table_t::assign_node__(const xml_node_t* node) {
    // This test comes before the name tests, so a direct child of a type 0 node is taken as an
    // item whatever it is called.
    if (node->parent && node->parent->type == 0) {
        assign_si(node);
        return status_t::done;
    }
    if (name_is(node->name, "is")) {
        if (node->closed) complete_inline__();
        return status_t::done;
    }
    const char* parent = node->parent ? node->parent->name : nullptr;
    // A "t" inside an rPh has rPh as its parent and matches none of these tests, so the phonetic
    // reading does not get into the item's text.
    if (name_is(parent, "si") || name_is(parent, "is")) return assign_si_child(node);
    if (name_is(parent, "r")) return assign_r_child(node);
    if (name_is(parent, "rPr")) return assign_rPr_child(node);
    return status_t::skipped;
}

std::string assign_for_shared_string_table_t::part_name__() const {
    return m_part_name.empty() ? part_label(m_table->get_part()) : m_part_name;
}

status_t assign_for_shared_string_table_t::assign_si(const xml_node_t* node) {
    if (!node->closed) return status_t::done;
    // m_reported outlives reset_item__, which limits the part to one message. The index counts
    // from 0, so the item at index 4 is named as item 5.
    if (m_replaced && !m_reported) {
        m_reported = true;
        std::string message = part_label(m_table->get_part());
        if (message.empty()) message = "The shared strings";
        message += ", item " + std::to_string(m_item_index + 1) +
                   ": the text holds bytes that are not UTF-8; each was read as U+FFFD.";
        runtime_message::get().add_msg(message);
    }
    // Once there is a run, m_text holds nothing more to store: plain_text_to_run__ has moved it
    // into the runs.
    if (m_rich->size() > 0)
        m_last_stored_id = m_table->add_imported_rich_text__(*m_rich, m_item_index, std::move(m_phonetic));
    else
        m_last_stored_id = m_table->add_imported_string__(m_space, std::move(m_text), m_item_index, std::move(m_phonetic));
    // The index advances for each closed item, an empty one too, so that it stays the item's
    // position in the part.
    ++m_item_index;
    reset_item__();
    return status_t::done;
}

status_t assign_for_shared_string_table_t::assign_si_child(const xml_node_t* node) {
    if (name_is(node->name, "t")) return assign_si_t(node);
    if (name_is(node->name, "r")) return assign_si_r(node);
    if (name_is(node->name, "rPh")) return assign_si_rPh(node);
    if (name_is(node->name, "phoneticPr")) return assign_si_phoneticPr(node);
    return status_t::skipped;
}

status_t assign_for_shared_string_table_t::assign_si_t(const xml_node_t* node) {
    // The flag is only set here, never cleared, so a clean second text does not hide a bad first
    // one.
    if (xml::xstring_decode_replacing(node->value ? node->value : "", m_text)) m_replaced = true;
    m_space = read_space__(node, m_space);
    // A text after the runs (out of the schema's order) is one more run.
    if (m_rich->size() > 0) plain_text_to_run__();
    return status_t::done;
}

status_t assign_for_shared_string_table_t::assign_si_r(const xml_node_t* node) {
    if (node->closed) {
        // The item's text before its first run is that run's plain start.
        if (m_rich->size() == 0) plain_text_to_run__();
        // The children have filled m_run by now. It is emptied after the append, or the next run
        // would inherit this one's font and spacing.
        m_rich->append(m_run);
        m_run = mta::rich_text_run{};
    }
    return status_t::done;
}

void assign_for_shared_string_table_t::plain_text_to_run__() {
    if (!m_text.empty()) {
        mta::rich_text_run run;
        run.space_preserve = int(m_space);
        run.text = std::move(m_text);
        m_rich->append(run);
    }
    // A moved-from string has no specified content, so it is cleared explicitly. The spacing goes
    // back too, so that a later "t" does not take it over.
    m_text.clear();
    m_space = mta::xml_space_enum::___default;
}

status_t assign_for_shared_string_table_t::assign_si_rPh(const xml_node_t* node) {
    // Its children stay with it until it closes, then it is kept whole.
    if (!node->closed) return status_t::skipped;
    keep_phonetic__(node);
    return status_t::done;
}

status_t assign_for_shared_string_table_t::assign_si_phoneticPr(const xml_node_t* node) {
    if (!node->closed) return status_t::skipped;
    keep_phonetic__(node);
    return status_t::done;
}

void assign_for_shared_string_table_t::keep_phonetic__(const xml_node_t* node) {
    // With the declarations it inherits, which the written part may not make.
    if (auto text = keep_element_in_scope(node)) m_phonetic += *text;
}

status_t assign_for_shared_string_table_t::assign_r_child(const xml_node_t* node) {
    if (name_is(node->name, "t")) {
        if (xml::xstring_decode_replacing(node->value ? node->value : "", m_run.text)) m_replaced = true;
        m_run.space_preserve = int(read_space__(node, mta::xml_space_enum(m_run.space_preserve)));
    }
    return status_t::done;
}

status_t assign_for_shared_string_table_t::assign_rPr_child(const xml_node_t* node) {
    return assignment_richtext_rPr(node, m_run.font);
}

void assign_for_shared_string_table_t::complete_inline__() {
    mta::shared_strings_t& store = m_table->get_string_store();
    // Phonetic text is tested first because its call takes plain and rich content alike, with a
    // null pointer standing for "no runs".
    if (!m_phonetic.empty())
        m_last_stored_id = store.add_with_phonetic(m_space, m_text, m_rich->size() > 0 ? m_rich.get() : nullptr,
                                                   std::move(m_phonetic));
    else if (m_rich->size() > 0)
        m_last_stored_id = store.add_rich_text(*m_rich);
    else
        m_last_stored_id = store.add(m_space, m_text);
    // This copy must be taken before reset_item__ clears m_replaced.
    m_last_replaced = m_replaced;
    reset_item__();
}

void assign_for_shared_string_table_t::reset_item__() {
    m_space = mta::xml_space_enum::___default;
    m_text.clear();
    m_phonetic.clear();
    m_replaced = false;
    m_rich->init();
    m_run = mta::rich_text_run{};
}

mta::xml_space_enum assign_for_shared_string_table_t::read_space__(const xml_node_t* node,
                                                                   mta::xml_space_enum current) {
    const xml_value v = attribute_of(node, "xml:space");
    return v ? mta::get_xml_space_enum_value(v) : current;
}

}  // namespace kiv
