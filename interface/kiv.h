/* The C functions of the library. They compile as C99 and as C++.

   Handles are pointers the library hands out and owns; a client frees a
   document only with doc_release, and everything obtained through a document
   dies with it. Texts are UTF-8. A failed call returns its failure value
   (NULL, 0, -1) and leaves a message that run_msg() returns: each thread has
   its own last message, which later successes do not clear. A NULL handle is
   refused with a message. */
#ifndef KIV_INTERFACE_KIV_H
#define KIV_INTERFACE_KIV_H

#include "interface/enum.h"
#include "interface/export.h"

#ifdef __cplusplus
#include "interface/interfaces.h"
typedef kiv::iDocument kiv_document;
typedef kiv::iCSVPolicy kiv_csv_policy;
typedef kiv::iWorkbook kiv_workbook;
typedef kiv::iWorksheet kiv_worksheet;
extern "C" {
#else
#include <stdbool.h>
typedef struct kiv_document kiv_document;
typedef struct kiv_csv_policy kiv_csv_policy;
typedef struct kiv_workbook kiv_workbook;
typedef struct kiv_worksheet kiv_worksheet;
#endif

/* ---- entry points ---- */

/* A new blank document (no worksheet yet); NULL on failure. */
KIV_API kiv_document* create_document(void);
/* The document loaded from an xlsx package. NULL for a NULL or empty path,
   a path a document is open under ("File <path> has been loaded."), a file
   that is no xlsx package ("Unrecognized file type: <path>") or broken content. */
KIV_API kiv_document* load_document(const char* path);
/* A new CSV policy with default settings; the library owns it. */
KIV_API kiv_csv_policy* create_csv_policy(void);
/* A new document holding the CSV file's rows in one worksheet. A NULL policy
   reads the first line as a header (not stored), drops rows of another
   length and stores fields as they are; a policy keeps every row and reads
   numbers and dates in text. The document takes the policy over: the handle
   stays usable until the document is released. NULL on failure. */
KIV_API kiv_document* load_csv(const char* path, const kiv_csv_policy* policy);
/* The calling thread's last message; "" before any. Valid until this
   thread's next message. */
KIV_API const char* run_msg(void);
/* The library's version, "0.2.0". */
KIV_API const char* lib_version(void);
KIV_API const char* get_version(void);

/* ---- documents ---- */

KIV_API kiv_document* doc_create(void);
KIV_API kiv_csv_policy* doc_create_csv_policy(void);
KIV_API kiv_document* doc_load(const char* path);
KIV_API kiv_document* doc_load_csv(const char* path, const kiv_csv_policy* policy);
/* The document's workbook. */
KIV_API kiv_workbook* doc_get_workbook(kiv_document* doc);
/* Saves as xlsx; a NULL path saves to the document's file name. 1 or 0. */
KIV_API int doc_save(kiv_document* doc, const char* path);
/* Writes the active sheet as CSV. 1 or 0. */
KIV_API int doc_save_to_csv(kiv_document* doc, const char* path);
/* Frees the document and everything obtained through it. */
KIV_API void doc_release(kiv_document* doc);

/* ---- CSV policy (results pass through unchanged) ---- */

KIV_API char get_delimiter(const kiv_csv_policy* policy);
KIV_API bool set_delimiter(kiv_csv_policy* policy, char delimiter);
KIV_API char get_quote(const kiv_csv_policy* policy);
KIV_API void set_quote(kiv_csv_policy* policy, char quote);
KIV_API void set_no_quote(kiv_csv_policy* policy);
KIV_API bool is_quote_enabled(const kiv_csv_policy* policy);
KIV_API void add_trim_char(kiv_csv_policy* policy, char c);
KIV_API void clear_trim_chars(kiv_csv_policy* policy);
KIV_API void ignore_column(kiv_csv_policy* policy, int column);
KIV_API char decimal_symbol(const kiv_csv_policy* policy);
KIV_API void set_decimal_symbol(kiv_csv_policy* policy, char c);
KIV_API char thousand_separator(const kiv_csv_policy* policy);
KIV_API void set_thousand_separator(kiv_csv_policy* policy, char c);
KIV_API int group_size(const kiv_csv_policy* policy);
KIV_API void set_group_size(kiv_csv_policy* policy, int size);
KIV_API const char* currency_sign(const kiv_csv_policy* policy);
KIV_API void set_currency_sign(kiv_csv_policy* policy, const char* sign);
KIV_API const char* datetime_format(const kiv_csv_policy* policy);
KIV_API void set_datetime_format(kiv_csv_policy* policy, const char* format);

/* ---- workbooks ---- */

/* Appends a worksheet; a NULL or empty name gives the next free "SheetN". */
KIV_API kiv_worksheet* wb_add_worksheet(kiv_workbook* wb, const char* name);
/* Number of worksheets; -1 for a NULL handle. */
KIV_API int wb_sheet_count(const kiv_workbook* wb);
/* Name of the sheet at the 0-based position; NULL outside the list. */
KIV_API const char* wb_sheet_name(const kiv_workbook* wb, int position);

#ifdef __cplusplus
}
#endif

#endif /* KIV_INTERFACE_KIV_H */
