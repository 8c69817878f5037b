// The content of the shared-strings part: the numbering between the part's
// string positions and the string store, both ways (the file's positions
// while loading, the written positions while saving).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovan/core/components/src/component_base.h"
#include "mta/types/cell_types.h"

namespace kiv {

class assign_for_shared_string_table_t;

namespace mta {
class rich_text;
class shared_strings_t;
}  // namespace mta

// The highest shared-string index that a cell of a sheet's XML names (a "c"
// element, of any prefix, with t="s" and an index in its "v"); -1 when none.
// One pass over the text; comments and CDATA sections are passed over.
int highest_shared_string_index(std::string_view xml);

class shared_string_table_t : public component_base_t {
public:
    // Uses the string store of the workbook above the part (the one its
    // tables use), the process-wide store outside a workbook.
    explicit shared_string_table_t(xml_part_t& part);
    ~shared_string_table_t() override;

    // Creates the part's reader on the first node, ends it on the closing root
    // element (answering done) and hands it every other node.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // The store the texts go to (not owned).
    mta::shared_strings_t& get_string_store() const { return *store_; }
    // Makes `store` (not owned; null: the process-wide one) the store in use.
    void set_string_store(mta::shared_strings_t* store);
    // The strings of a linked external workbook; null when there are none.
    mta::shared_strings_t* get_ext_strings() const { return ext_strings_.get(); }
    // Gives the table a store of external strings of its own (replacing any).
    void set_ext_strings(std::unique_ptr<mta::shared_strings_t> strings);

    // ---- loading ----
    // Stores a text read from the part at `position` and maps the position to the
    // returned store id (a position mapped before keeps its first id). An item
    // with phonetic runs (`phonetic`: their XML as read) gets an entry of its own.
    int add_imported_string__(mta::xml_space_enum space, std::string_view text, int position,
                              std::string phonetic = {});
    // The same for a rich text; its runs may be taken over.
    int add_imported_rich_text__(mta::rich_text& text, int position, std::string phonetic = {});
    // Store id of the part's string at `position`; INT_MAX when unknown.
    int ask_imported_id(int position) const;

    // ---- saving ----
    // Output position of store id `id`: a new one (the export list's length) on
    // its first request, which appends the id to the export list.
    int ask_exported_id(int id) const;
    // Forgets the output positions and empties the export list (before a save
    // writes the sheets). When a part kept as read beside this part (a macro
    // or dialog sheet, a sheet of a relationship type the tables do not
    // list) names strings of the part as read, the list
    // then starts with the part's strings up to the highest position named,
    // each in its own slot, so that the kept part names the same texts in
    // the saved part.
    void init_import_export_map() const;
    // Store ids in order of their first ask_exported_id since the last restart.
    const std::vector<int>& get_export_list() const { return export_list_; }

private:
    void map_import__(int position, int id);
    // The export list's start for the kept sheet parts (see init_import_export_map).
    void reserve_kept_positions__() const;

    std::shared_ptr<mta::shared_strings_t> workbook_store_;  // keeps the workbook's store alive
    mta::shared_strings_t* store_;
    std::unique_ptr<mta::shared_strings_t> ext_strings_;
    std::unique_ptr<assign_for_shared_string_table_t> reader_;
    std::vector<int> imported_;                      // by position; -1 where unknown
    mutable std::unordered_map<int, int> exported_;  // store id -> output position
    mutable std::vector<int> export_list_;
};

}  // namespace kiv
