// Part classes whose content the library models in a component of its own:
// shared strings, styles, VML drawings, comments, pivot tables and tables,
// and the printer settings, which are kept as raw bytes.
#pragma once

#include "dovan/parts/part.h"

namespace kiv {
namespace mta {
class tabledef_t;
}
class pivot_table_t;
class shared_string_table_t;
class table_definition_t;
class vml_drawing_t;
class workbook_style_t;
class worktable_comment_t;

class shared_string_table_part_t : public xml_part_t {
public:
    // Creates its shared_string_table_t component.
    explicit shared_string_table_part_t(xml_part_t* parent);
    ~shared_string_table_part_t() override;

    // Installs a shared_string_table_part_xml for the xlsx format; other formats keep the writer.
    void create_output_resolver(file_format_enum format) override;

    // Replaces the component by a fresh, empty one and returns it.
    shared_string_table_t* create_shared_string_table();
    shared_string_table_t* get_shared_string_table() const;
};

class workbook_styles_part_t : public xml_part_t {
public:
    // Creates its workbook_style_t component.
    explicit workbook_styles_part_t(xml_part_t* parent);
    ~workbook_styles_part_t() override;

    // Installs a workbook_styles_part_xml for the xlsx format; other formats keep the writer.
    void create_output_resolver(file_format_enum format) override;

    // Replaces the component by a fresh, empty one and returns it.
    workbook_style_t* create_workbook_styles();
    workbook_style_t* get_workbook_styles() const;
};

class vml_drawing_part : public xml_part_t {
public:
    // Creates its vml_drawing_t component.
    explicit vml_drawing_part(xml_part_t* parent);
    ~vml_drawing_part() override;

    // Installs a vml_drawing_part_xml for the xlsx format; other formats keep the writer.
    void create_output_resolver(file_format_enum format) override;
    // True when there is nothing to write: no element kept as read and no
    // note (the part holds no notes, or its sheet has no comments).
    bool empty() const override;

    // Replaces the component by a fresh, empty one and returns it.
    vml_drawing_t* create_vml_drawing_();
    vml_drawing_t* get_vml_drawing() const;
};

class worktable_comments_part : public xml_part_t {
public:
    // Creates its worktable_comment_t component.
    explicit worktable_comments_part(xml_part_t* parent);
    ~worktable_comments_part() override;

    // Installs a worktable_comments_part_xml for the xlsx format; other formats keep the writer.
    void create_output_resolver(file_format_enum format) override;
    // True when the parent is no worktable or its sheet has no comments;
    // a further comments part of the same sheet is always empty.
    bool empty() const override;

    // Replaces the component by a fresh, empty one and returns it.
    worktable_comment_t* create_worksheet_comments();
    worktable_comment_t* get_worktable_comment() const;
};

class pivot_table_part_t : public xml_part_t {
public:
    // Creates its pivot_table_t component.
    explicit pivot_table_part_t(xml_part_t* parent);
    ~pivot_table_part_t() override;

    // Installs a pivot_table_part_xml for the xlsx format; other formats keep the writer.
    void create_output_resolver(file_format_enum format) override;

    // Replaces the component by a fresh, empty one and returns it.
    pivot_table_t* create_pivotTable();
    pivot_table_t* get_pivot_table() const;
    // True without the parsed tree it is written from, or without its cache
    // definition (left out at load): nothing then names the cache it reads.
    bool empty() const override;
};

class table_definition_part_t : public xml_part_t {
public:
    // Creates its table_definition_t component.
    explicit table_definition_part_t(xml_part_t* parent);
    ~table_definition_part_t() override;

    // Installs a table_definition_part_xml for the xlsx format; other formats keep the writer.
    void create_output_resolver(file_format_enum format) override;
    // True when the part names no table once read: the manager refused it
    // (its type, name or range), so the part is saved as read.
    bool keeps_read_bytes() const override;
    // True when the part holds no raw bytes and its table is gone from the
    // sheet's table manager (a range clear or an edit removed it).
    bool empty() const override;
    // The table the part stands for; null when there is none.
    const mta::tabledef_t* get_tabledef() const;

    // Replaces the component by a fresh, empty one and returns it.
    table_definition_t* create_tableDefinition__();
    table_definition_t* get_table_definition() const;
};

class spreadsheet_printer_settings_part_t : public xml_part_t {
public:
    explicit spreadsheet_printer_settings_part_t(xml_part_t* parent);
    ~spreadsheet_printer_settings_part_t() override;

    // True: the bytes are kept as they are.
    bool data_handler() override;
    // Installs a spreadsheet_printer_settings_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;
    // Empty without bytes.
    bool empty() const override;
};

}  // namespace kiv
