// The interface classes that C++ clients receive from the library. Every
// object belongs to the library: a client frees a document only through
// release(), and everything obtained through a document dies with it.
// Texts are UTF-8; a failed operation returns its failure value (false,
// null, -1) and leaves a message that run_msg() returns.
#pragma once

#include "interface/export.h"

namespace kiv {

class iWorkbook;
class iWorksheet;

// An open workbook document.
class KIV_API iDocument {
public:
    // The document's workbook; lives until the document is released.
    virtual iWorkbook* get_workbook() = 0;
    // Saves the document as an xlsx package to `path`; a null path saves to
    // the file the document was loaded from or last saved to. False when the
    // workbook has no worksheet, there is no file name, or writing fails.
    virtual bool save(const char* path) const = 0;
    // Writes the active sheet as CSV (comma, double quotes) to `path`; a null
    // or empty path names the file after the sheet, in the working folder.
    // False when the active sheet is no worksheet or writing fails.
    virtual bool save_to_csv(const char* path) const = 0;
    // Closes the document and frees it with everything obtained through it.
    // Waits for calls on the document that are under way.
    virtual void release() = 0;
    virtual ~iDocument();
};

// How a CSV file is read into a new document. Characters of the quote, the
// delimiter and the trimmed set must not overlap: a setting that makes them
// overlap stays in effect and leaves a message.
class KIV_API iCSVPolicy {
public:
    // The field delimiter (",").
    virtual char get_delimiter() const = 0;
    // Sets the delimiter; false when it overlaps the quote or a trim character.
    virtual bool set_delimiter(char delimiter) = 0;
    // The quote character ('"'), also while quoting is off.
    virtual char get_quote() const = 0;
    // Sets the quote character and switches quoting on.
    virtual void set_quote(char quote) = 0;
    // Switches quoting off: quote characters are plain text.
    virtual void set_no_quote() = 0;
    virtual bool is_quote_enabled() const = 0;
    // Adds a character cut from both ends of every field.
    virtual void add_trim_char(char c) = 0;
    virtual void clear_trim_chars() = 0;
    // Fields of the 1-based column are not loaded.
    virtual void ignore_column(int column) = 0;
    // Decimal point of numbers written as text (".").
    virtual char decimal_symbol() const = 0;
    // Not checked here: a load refuses a decimal symbol equal to the separator.
    virtual void set_decimal_symbol(char c) = 0;
    // Separator of digit groups in numbers written as text (",").
    virtual char thousand_separator() const = 0;
    virtual void set_thousand_separator(char c) = 0;
    // Digits between separators (3).
    virtual int group_size() const = 0;
    virtual void set_group_size(int size) = 0;
    // Sign allowed before or after a number; "" when none.
    virtual const char* currency_sign() const = 0;
    // A null sign is refused with a message; an empty one is ignored.
    virtual void set_currency_sign(const char* sign) = 0;
    // Format that text fields are tried against as date-times; null when none.
    virtual const char* datetime_format() const = 0;
    // A null or empty format is ignored.
    virtual void set_datetime_format(const char* format) = 0;
    virtual ~iCSVPolicy();
};

// The workbook of a document: its sheets.
class KIV_API iWorkbook {
public:
    // Appends a worksheet; a null or empty name gives the next free "SheetN".
    // Null for a name of more than 31 characters or one a worksheet has.
    virtual iWorksheet* add_worksheet(const char* name) = 0;
    // Number of worksheets.
    virtual int sheet_count() const = 0;
    // The name of the sheet at the 0-based position; null outside the list.
    virtual const char* sheet_name(int position) const = 0;
    virtual ~iWorkbook();
};

// One worksheet of a workbook.
class KIV_API iWorksheet {
public:
    // The sheet's name; null when it has none.
    virtual const char* name() const = 0;
    virtual ~iWorksheet();
};

}  // namespace kiv
