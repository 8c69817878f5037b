// The table-definition object: the client's handle on one table of a
// worksheet. The worktable object owns it. Every operation finds the table
// again by name in the sheet's table manager under the worktable object's
// locks, so an object whose table has gone answers "The table no longer
// exists." instead of reaching it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "interface/handle_memory.h"
#include "interface/interfaces.h"

namespace kiv {

class iWorktable_impl;

namespace mta {
class tabledef_t;
}

class iTabledef_impl final : public iTabledef, public handle_allocated<handle_memory::kind_t::tabledef> {
public:
    iTabledef_impl(iWorktable_impl& worktable, std::string_view name, mta::tabledef_t* table);
    ~iTabledef_impl() override;
    iTabledef_impl(const iTabledef_impl&) = delete;
    iTabledef_impl& operator=(const iTabledef_impl&) = delete;

    const char* name() const override;
    void range(int* first_row, int* first_col, int* last_row, int* last_col) const override;
    const char* display_name() const override;
    // "Display name cannot be empty." for a null text.
    void set_display_name(const char* name) override;
    const char* comment() const override;
    // "Comment cannot be empty." for a null text.
    void set_comment(const char* comment) override;
    const char* col_name(int index) const override;
    // "Column name cannot be empty." for a null name; the model refuses an
    // index outside the columns and a name the table has.
    bool set_col_name(int index, const char* name) override;
    bool insert_col(int index, const char* name) override;
    // "Index out of range." outside the columns. The last column takes the
    // table with it, and this object stops working.
    void delete_col_by_index(int index) override;
    // An unknown name changes nothing, without message.
    void delete_col(const char* name) override;
    // "Label cannot be empty." for a null text.
    void set_totals_row_label(const char* label) override;
    void set_display_total(bool show) override;
    TotalsFuncEnum totals_row_func(int index) const override;
    // A value outside the enumeration is refused with its message.
    void set_totals_row_func(int index, TotalsFuncEnum func) override;
    const char* style_name() const override;
    // "Style name cannot be empty." for a null name.
    void set_style_name(const char* name) override;
    // "No such table list style number." outside 0..59.
    void set_preset_style(int number) override;
    bool row_strips() const override;
    void set_row_strips(bool strips) override;

    const std::string& get_name() const { return m_name; }
    // With the worktable object's mutex held: whether the table is still
    // the one this object was made for.
    bool alive__() const;
    // Marks the object as having lost its table (with the worktable object's mutex held).
    void retire__() { m_retired.store(true); }

private:
    // Runs `body` on the table under this object's mutex and the worktable
    // object's locks; a table that has gone leaves "The table no longer
    // exists." and gives `failure`, as does an exception (its text).
    template <class R, class F>
    R table__(R failure, F&& body) const;

    mutable std::mutex m_mutex;
    iWorktable_impl& m_worktable;
    const std::string m_name;
    mta::tabledef_t* const m_table;
    std::atomic<bool> m_retired{false};
};

}  // namespace kiv
