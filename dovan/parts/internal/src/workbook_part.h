// The part classes that carry the structure of a spreadsheet package: the
// workbook, its worksheets and their worktables.
#pragma once

#include <atomic>

#include "dovan/parts/part.h"

namespace kiv {

class worksheet_t;
class worktable_t;

class workbook_part_t : public xml_part_t {
public:
    // Creates its workbook_t component and takes the next workbook number as
    // its sequence number.
    explicit workbook_part_t(xml_part_t* parent);
    ~workbook_part_t() override;

    // Installs a workbook_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;

    // Replaces the component by a fresh workbook_t and returns it.
    workbook_t* create_workbook__();

    // The last workbook number given in this process: the first workbook part
    // gets 1, the next 2; numbers are never given back. Safe across threads.
    static std::atomic<int> m_seq_num;
};

class worksheet_part_t : public xml_part_t {
public:
    // Creates its worksheet_t component.
    explicit worksheet_part_t(xml_part_t* parent);
    ~worksheet_part_t() override;

    // Installs a worksheet_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;

    // Replaces the component by a fresh worksheet_t and returns it.
    worksheet_t* create_worksheet__();
    worksheet_t* get_worksheet() const;
};

class worktable_part_t : public xml_part_t {
public:
    // Creates its worktable_t component (a cell table of the full sheet size).
    explicit worktable_part_t(xml_part_t* parent);
    ~worktable_part_t() override;

    // Installs a worktable_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;

    // Replaces the component by a fresh worktable_t and returns it.
    worktable_t* create_worktable__();
    worktable_t* get_worktable_() const;
};

}  // namespace kiv
