// The autoFilter and sortState elements, as the sheet, the table part and
// their readers share them.
#pragma once

namespace kiv {

namespace mta {
struct auto_filter_t;
struct sort_state_t;
}  // namespace mta

namespace xml {
class xml_writer;
}

// Writes the autoFilter element with its filter column (when one was read)
// and its sort state (when it has one) at the writer's position.
void write_auto_filter(xml::xml_writer& w, const mta::auto_filter_t& filter);
// Writes the sortState element with its sort conditions in order (an empty
// element when it has none).
void write_sort_state(xml::xml_writer& w, const mta::sort_state_t& state);

}  // namespace kiv
