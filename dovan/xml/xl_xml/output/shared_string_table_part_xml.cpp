/*
 * Writes the shared strings as one item per entry of the export list, either as plain text or as
 * formatted runs. Cells refer to these items by position, so the order and number of items must
 * follow the list exactly. output sets the writer that write_richtext_ then uses, and both put
 * text out through write_t.
 */
#include "dovan/xml/xl_xml/output/shared_string_table_part_xml.h"

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/xml/xl_xml/enums/table_enums.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/cell/shared_strings.h"

namespace kiv {

namespace {

// <t> with its xml:space setting (written only when not the default) and text;
// a text with white space at an end is written with "preserve" whatever the
// setting, as readers drop it otherwise.
void write_t(xml::xml_writer& w, int space, std::string_view text) {
    w.label("t");
    // An explicit setting takes precedence over looking at the text. With setting 0, " a" gets
    // "preserve" and "a" gets no attribute.
    if (space != 0)
        w.attr("xml:space", enum_value_name(mta::ENUM_NAMES_OF_xml_space_enum, space));
    else if (needs_space_preserve(text))
        w.attr("xml:space", "preserve");
    w.close();
    w.xstring_value(text);
    w.close("t");
}

}  // namespace

void shared_string_table_part_xml::output() const {
    writer_ = part_.get_xml_writer();
    const shared_string_table_t* table = part_.get_shared_string_table();
    if (!writer_ || !table) return;
    xml::xml_writer& w = *writer_;
    const mta::shared_strings_t& store = table->get_string_store();

    write_xml_declaration(w);
    w.label("sst");
    w.attr("xmlns", spreadsheetml_namespace);
    w.close();
    if (table->get_export_list().empty()) {
        w.label("si");
        w.self_close();
    }
    // An id listed twice gives two items; leaving one out would shift the index of all that
    // follow.
    for (const int id : table->get_export_list()) {
        // Phonetic runs and their properties, as read, follow the text.
        if (const mta::rich_text* rich = store.get_rich_text(id)) {
            write_richtext_(rich, store.get_phonetic(id));
            continue;
        }
        // Starts at the default and is passed by address, so get_string can report the setting
        // along with the text.
        mta::xml_space_enum space = mta::xml_space_enum::___default;
        const std::string_view text = store.get_string(id, &space);
        w.label("si");
        w.close();
        write_t(w, int(space), text);
        // The phonetic part is XML already, so it is written raw, inside the item and after its
        // text.
        if (const std::string_view phonetic = store.get_phonetic(id); !phonetic.empty()) w.text(phonetic);
        w.close("si");
    }
    w.close("sst");
}

// Relies on writer_ having been set by output. A null text gives an item without runs, holding
// only the phonetic XML if there is any.
void shared_string_table_part_xml::write_richtext_(const mta::rich_text* text, std::string_view phonetic) const {
    xml::xml_writer& w = *writer_;
    w.label("si");
    w.close();
    for (unsigned long k = 0; text && k < text->size(); ++k) {
        const mta::rich_text_run* run = text->get_run(k);
        w.label("r");
        w.close();
        // Run properties must come before the text in a run, and they are written for each run.
        w.label("rPr");
        w.close();
        // Inside a run the font name element is called rFont, unlike in the style sheet, so the
        // name is passed in.
        write_font_properties(w, run->font, "rFont");
        w.close("rPr");
        write_t(w, run->space_preserve, run->text);
        w.close("r");
    }
    if (!phonetic.empty()) w.text(phonetic);
    w.close("si");
}

}  // namespace kiv
