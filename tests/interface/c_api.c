/* A C99 client of libkiv.so: creates, loads and saves documents through the
   C functions and reads the last message. Usage: test_c_api <scratch folder>.
   Exits 0 when every check holds, 1 on the first failed check, and 77 (a
   skip) when everything but the xlsx round trip held and this build cannot
   write xlsx packages. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "interface/kiv.h"

#include "c_check.h"

/* Joins with one slash and cuts the result to fit `size`, always NUL-terminated; an overlong
   folder therefore gives a shortened path, not an overrun. */
static void path_in(char* out, size_t size, const char* folder, const char* name) {
    snprintf(out, size, "%s/%s", folder, name);
}

/* Returns 1 on success. Binary mode writes the newlines exactly as given, and the `fclose` result
   counts because buffered text may reach the disk only then. */
static int write_text(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    fputs(text, f);
    return fclose(f) == 0;
}

/* The whole file, NUL-terminated, in a buffer the caller frees; NULL when unreadable. */
static char* read_text(const char* path) {
    FILE* f = fopen(path, "rb");
    char* text;
    long size;
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    text = (char*)malloc((size_t)size + 1);
    /* `fread` returns the bytes actually read, so the terminator follows the last of them even
       after a short read; the extra byte allocated above leaves room for it. */
    if (text) text[fread(text, 1, (size_t)size, f)] = '\0';
    fclose(f);
    return text;
}

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    char csv_in[1024], csv_out[1024], xlsx[1024];
    kiv_document* blank;
    kiv_document* from_csv;
    kiv_csv_policy* policy;
    kiv_workbook* wb;
    char* text;

    /* The result is ignored because the folder may already exist; if it can't be used, writing the
       CSV input below fails its check. */
    mkdir(folder, 0777);
    path_in(csv_in, sizeof csv_in, folder, "in.csv");
    path_in(csv_out, sizeof csv_out, folder, "out.csv");
    path_in(xlsx, sizeof xlsx, folder, "out.xlsx");

    /* Must run before any call that fails, since a message stays once set. */
    check(message_is(""), "no message before the first failure");
    check(strcmp(lib_version(), "0.2.0") == 0 && strcmp(get_version(), "0.2.0") == 0, "version 0.2.0");

    /* A blank document needs a worksheet, then a file name. */
    blank = doc_create();
    check(blank != NULL, "doc_create");
    /* The path is valid here, so the missing worksheet is the only reason to refuse. */
    check(doc_save(blank, xlsx) == 0 && message_is("At least one worksheet needs to be added."),
          "saving a document without worksheet");
    wb = doc_get_workbook(blank);
    check(wb_add_worksheet(wb, "Data") != NULL && wb_sheet_count(wb) == 1, "wb_add_worksheet");
    check(strcmp(wb_sheet_name(wb, 0), "Data") == 0, "wb_sheet_name");
    check(doc_save(blank, NULL) == 0 && message_is("Saved file name can not be empty."), "saving without a name");
    check(lib_version() != NULL && message_is("Saved file name can not be empty."),
          "a success keeps the last message");

    /* Null handles and texts are refused with a message. */
    check(doc_get_workbook(NULL) == NULL && message_is("The document handle is null."), "null document");
    check(wb_sheet_count(NULL) == -1 && message_is("The workbook handle is null."), "null workbook");
    check(!set_delimiter(NULL, ';') && message_is("The CSV policy handle is null."), "null policy");
    check(doc_load(NULL) == NULL && message_is("The file name can not be empty."), "null path");
    check(doc_load_csv(NULL, NULL) == NULL && message_is("The file name can not be empty."), "null CSV path");

    /* A CSV file under a policy: semicolons, column 2 skipped. */
    check(write_text(csv_in, "name;skip;price\npears;x;1.5\nplums;y;2\n"), "writing the CSV input");
    policy = doc_create_csv_policy();
    /* The null test comes first so that the getters run only on a real policy. */
    check(policy != NULL && get_delimiter(policy) == ',' && get_quote(policy) == '"' && is_quote_enabled(policy),
          "a new policy's defaults");
    /* The quote is still the default '"', so this delimiter collides with it and must be refused. */
    check(!set_delimiter(policy, '"') &&
              message_is("There should be no overlap between the quote character, the set of possible delimiters "
                         "and the set of whitespace characters. Offending characters: '\"'."),
          "a delimiter equal to the quote");
    check(set_delimiter(policy, ';') && get_delimiter(policy) == ';', "set_delimiter");
    set_currency_sign(policy, NULL);
    check(message_is("The currency symbol cannot be empty.") && strcmp(currency_sign(policy), "") == 0,
          "a null currency sign");
    check(datetime_format(policy) == NULL && group_size(policy) == 3, "no date-time format, groups of 3");
    /* Columns count from 1 here, unlike the sheet index 0 above: 2 is the "skip" column. */
    ignore_column(policy, 2);
    from_csv = doc_load_csv(csv_in, policy);
    check(from_csv != NULL, "doc_load_csv");
    check(doc_save_to_csv(from_csv, csv_out) == 1, "doc_save_to_csv");
    text = read_text(csv_out);
    /* The ignored column stays as an empty field, so "pears;x;1.5" comes back as "pears,,1.5".
       Output starts with a UTF-8 byte order mark, uses commas despite the policy's semicolon, and
       has no final newline. A hex escape takes in every hex digit after it, so a first header
       starting with a to f would need a split literal. */
    check(text != NULL && strcmp(text, "\xEF\xBB\xBFname,,price\npears,,1.5\nplums,,2") == 0,
          "the CSV written back");
    free(text);
    check(doc_save(from_csv, NULL) == 0 &&
              message_is("Saved file name can not be empty: a document read from CSV is saved as xlsx only to a "
                         "path given."),
          "a CSV document has no file name to save to");

    /* Not an xlsx package. */
    check(doc_load(csv_in) == NULL && strncmp(run_msg(), "Unrecognized file type: ", 24) == 0,
          "loading a CSV file as a package");

    /* Stops here so that an earlier failure can't be reported as a skip. */
    if (failures) return 1;

    /* The xlsx round trip. */
    if (!doc_save(from_csv, xlsx)) {
        /* Read the message before any other library call that could fail and replace it. */
        if (strstr(run_msg(), "is not available in this build")) {
            printf("skipped: %s\n", run_msg());
            doc_release(from_csv);
            doc_release(blank);
            return 77;
        }
        check(0, "doc_save as xlsx");
    } else {
        /* `from_csv` is still open and now holds the path it was saved to, so loading that path
           must be refused until the release below. */
        kiv_document* again = doc_load(xlsx);
        check(again == NULL && strncmp(run_msg(), "File ", 5) == 0 && strstr(run_msg(), " has been loaded.") != NULL,
              "a saved path counts as loaded");
        doc_release(from_csv);
        /* Cleared so that the shared cleanup at the end doesn't release it twice. */
        from_csv = NULL;
        again = doc_load(xlsx);
        check(again != NULL, "loading the saved xlsx after release");
        if (again) {
            check(wb_sheet_count(doc_get_workbook(again)) == 1, "the loaded workbook's sheet");
            doc_release(again);
        }
    }
    /* Still set only when the save failed for a reason other than the skip. */
    if (from_csv) doc_release(from_csv);
    doc_release(blank);
    return failures ? 1 : 0;
}
