// The defined names of a workbook, shared by the tables of one group: for
// each name and scope its properties, its expression text and the formula
// tokens parsed from it. Names are case-sensitive; indexes count entries in
// the order they were added. Views handed out stay valid until the entry is
// removed or the manager destroyed. Takes no lock.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/table/utils/defined_name/defined_name_key.h"

namespace kiv::mta::formula {
class token_t;
struct line_edit_t;
}

namespace kiv::mta {

class Table;
struct tabledef_ref;

class defined_name_manager {
public:
    defined_name_manager();
    // Takes the other manager's names; the other may then only be destroyed.
    defined_name_manager(defined_name_manager&& other) noexcept;
    defined_name_manager(const defined_name_manager&) = delete;
    defined_name_manager& operator=(const defined_name_manager&) = delete;
    ~defined_name_manager();

    // Whether an entry of any scope has exactly this name.
    bool name_exists(std::string_view name) const;
    // Whether an entry of any scope has the name in some letter case (ASCII
    // letters compared without case).
    bool name_exists_nocase(std::string_view name) const;
    // Inserts the name with a copy of the properties and of the expression,
    // and the tokens parsed at `origin` (moved in; views of them into
    // `expression` are moved onto the stored copy). Without tokens the text
    // is parsed, as A1 text at `origin`, on the first row or column edit.
    // False, nothing changed, when the key exists.
    bool add(const defined_name_key& key, const defined_name_prop& props, std::string_view expression,
             std::vector<formula::token_t>&& tokens, const coord_t& origin = coord_t{0, 1, 1});
    // The same with default properties; the new entry's properties, or null
    // (nothing changed) when the key exists.
    defined_name_prop* add(const defined_name_key& key, std::string_view expression,
                           std::vector<formula::token_t>&& tokens, const coord_t& origin = coord_t{0, 1, 1});
    // Erases the entry; false when absent.
    bool remove(const defined_name_key& key);
    // Erases every entry of that scope (-1: every workbook-scope name).
    void remove(int local_sheet_id);
    bool has(const defined_name_key& key) const;
    // Whether the key's scope holds the name in some letter case (ASCII
    // letters compared without case).
    bool has_nocase(const defined_name_key& key) const;
    unsigned long size() const;
    // The i-th entry's name / scope / expression; "" / -1 / "" past the end.
    // An expression keeps its text as added until an edit moves one of its
    // references; from then on it is the tokens printed anew.
    std::string_view get_name(unsigned long i) const;
    int get_local_id(unsigned long i) const;
    std::string_view get_expr(unsigned long i) const;
    // The i-th entry's properties; null past the end.
    const defined_name_prop* get_props(unsigned long i) const;
    // The named entry's expression; "" when absent.
    std::string_view get_expr(const defined_name_key& key) const;
    // All three of the i-th entry; false, outputs untouched, past the end.
    bool get_defined_name(unsigned long i, std::string_view& name, int& local_id, std::string_view& expression) const;
    // The entry's tokens; null when absent.
    const std::vector<formula::token_t>* get_tokens(const defined_name_key& key) const;

    // Row and column edits of `table`, over a band of columns (rows). They
    // move the absolute rows (columns) of the names' references into the
    // table within the band: lines at or after an insertion move down, a
    // range grows when lines are inserted inside it; lines after a deletion
    // move up, a deleted cell and a wholly deleted range become #REF!, a
    // range the deletion cuts shrinks; whole columns (rows) stay under row
    // (column) edits. Names without tokens are parsed first. False, with the
    // validator's message ("Delete row out of range.", ...), when the
    // arguments are refused; nothing changes then.
    bool insert_row(const Table& table, int first_col, int last_col, int row, int count);
    bool delete_row(const Table& table, int first_col, int last_col, int first_row, int last_row);
    bool insert_col(const Table& table, int first_row, int last_row, int col, int count);
    bool delete_col(const Table& table, int first_row, int last_row, int first_col, int last_col);

    // Parses the texts of names added without tokens (names read from a
    // file) with `table`'s formula model; the last message is left as it was.
    void parse_loaded(const Table& table) { parse_pending__(table); }

    // Runs `rewrite` over every name's tokens (names without tokens are
    // parsed first); a name it reports changed is printed anew. A sheet
    // rename or deletion uses it. True when it reported a change; `changed`
    // (when given) gets the names it changed.
    bool rewrite_names__(const Table& table, const std::function<bool(std::vector<formula::token_t>&)>& rewrite,
                         std::vector<std::string>* changed = nullptr);
    // Parses again the names that `wanted` picks whose text did not parse
    // or keeps a reference to the sheet `sheet` the workbook lacked (a
    // rename or an addition made it); the names of those that now read
    // differently.
    std::vector<std::string> reparse_names__(const Table& table, std::string_view sheet,
                                             const std::function<bool(std::string_view text)>& wanted);

    // The refusal naming the first name whose text an edit would make
    // longer than a file may hold (see text_measure_t): `rewrite` changes a
    // copy of the tokens the name holds (read at its origin) and answers
    // whether it changed one; those it changed are printed and measured.
    // Names without tokens stay as they are and are not measured, nor are
    // those scoped to the sheet of table id `gone_scope`, which go with it.
    // Empty when none; nothing changes.
    std::string grown_text_fault__(
        const std::function<bool(std::vector<formula::token_t>&, const coord_t& origin)>& rewrite,
        int gone_scope = INT_MIN) const;
    // The same for a row or column edit: the names' references move, then
    // the structured references `removal` picks (the tables and columns the
    // edit deletes; may be null) read #REF! or narrow.
    std::string moved_text_fault__(const formula::line_edit_t& edit,
                                   const std::function<bool(tabledef_ref&)>& removal) const;

private:
    // Parses the texts of names added without tokens with `table`'s formula
    // model; the last message is left as it was.
    void parse_pending__(const Table& table);
    void shift__(const Table& table, bool rows, bool insert, int band_first, int band_last, int at, int count);

    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
