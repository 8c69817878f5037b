/* A C99 client of libkiv.so checking that what it stores is what other
   programs can read: numbers that are no finite number, sheet names other
   programs refuse, the active sheet after a move, font sizes and the keys of
   the built-in named styles; then the saved workbook as python3-openpyxl
   reads it, a loaded file holding "inf" as a number and a refused sheet
   name, and a CSV file of such texts. Usage: test_c_names <scratch folder>.
   Exits 0 when every check holds, 1 on a failed check, 77 (a skip) when
   this build cannot write xlsx packages. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "interface/kiv.h"

#include "c_check.h"

static const char* not_finite = "The number is not finite (NaN or infinity).";

/* NaN and the infinities are refused and leave the cell as it was. */
static void numbers(kiv_worksheet* ws) {
    const double refused[] = {NAN, INFINITY, -INFINITY};
    size_t i;
    check(ws_set_num(ws, 1, 1, 7.5) && ws_set_num(ws, 2, 1, 1e308) && ws_set_num(ws, 3, 1, -1e-308),
          "finite numbers, large and small");
    check(ws_set_formula(ws, 1, 2, "A1*2") && ws_set_formula_num(ws, 1, 2, 15), "a formula with its result");
    for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        check(ws_set_num(ws, 1, 1, refused[i]) == 0 && message_is(not_finite), "ws_set_num refuses it");
        check(ws_get_num(ws, 1, 1) == 7.5, "the number stays");
        check(ws_set_formula_num(ws, 1, 2, refused[i]) == 0 && message_is(not_finite),
              "ws_set_formula_num refuses it");
        check(ws_get_num(ws, 1, 2) == 15, "the cached result stays");
        check(ws_set_num(ws, 4, 1, refused[i]) == 0 && ws_cell_type(ws, 4, 1) == 0, "an empty cell stays empty");
    }
}

/* Names other programs refuse, with the message each gives. */
static void sheet_names(kiv_workbook* wb) {
    static const struct {
        const char* name;
        const char* message;
    } refused[] = {
        {"a[1", "Worksheet name cannot contain any of the characters [ ] : * ? / \\."},
        {"a]", "Worksheet name cannot contain any of the characters [ ] : * ? / \\."},
        {"12:00", "Worksheet name cannot contain any of the characters [ ] : * ? / \\."},
        {"*", "Worksheet name cannot contain any of the characters [ ] : * ? / \\."},
        {"Why?", "Worksheet name cannot contain any of the characters [ ] : * ? / \\."},
        {"1/2", "Worksheet name cannot contain any of the characters [ ] : * ? / \\."},
        {"C:\\x", "Worksheet name cannot contain any of the characters [ ] : * ? / \\."},
        {"'quoted", "Worksheet name cannot begin or end with an apostrophe."},
        {"quoted'", "Worksheet name cannot begin or end with an apostrophe."},
        {"'", "Worksheet name cannot begin or end with an apostrophe."},
        {"History", "Worksheet name \"History\" is reserved."},
        {"hISTORY", "Worksheet name \"History\" is reserved."},
        {"DATA", "Duplicate sheet name."},
        {"\xc3\x84PFEL", "Duplicate sheet name."}, /* beside "äpfel" */
    };
    static const char* taken[] = {"it's", "Histories", "History 2", "a-b_c (1)"};
    kiv_worksheet* data = wb_add_worksheet(wb, "Data");
    kiv_worksheet* other = wb_add_worksheet(wb, "\xc3\xa4pfel");
    const int count = wb_sheet_count(wb);
    const int at = count - 2; /* Data's position, \xc3\xa4pfel after it */
    size_t i;
    check(data != NULL && other != NULL, "Data and \xc3\xa4pfel");
    if (!data || !other) return;
    for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        const char* name = refused[i].name;
        const int duplicate = strncmp(refused[i].message, "Duplicate", 9) == 0;
        const char* rename_message = duplicate ? "Duplicate new sheet name." : refused[i].message;
        char what[120];
        snprintf(what, sizeof what, "\"%s\" refused by wb_add_worksheet", name);
        check(wb_add_worksheet(wb, name) == NULL && message_is(refused[i].message), what);
        snprintf(what, sizeof what, "\"%s\" refused by wb_insert_worksheet", name);
        check(wb_insert_worksheet(wb, 0, name) == NULL && message_is(refused[i].message), what);
        /* Data is renamed to each name but "DATA", another case of its own. */
        if (strcmp(name, "DATA") != 0) {
            snprintf(what, sizeof what, "\"%s\" refused by wb_rename_sheet", name);
            wb_rename_sheet(wb, at, name);
            check(message_is(rename_message) && text_is(wb_sheet_name(wb, at), "Data"), what);
            snprintf(what, sizeof what, "\"%s\" refused by ws_set_name", name);
            check(ws_set_name(data, name) == 0 && message_is(rename_message) && text_is(ws_name(data), "Data"),
                  what);
        }
    }
    check(wb_sheet_count(wb) == count, "no sheet was added");
    wb_rename_sheet(wb, at + 1, "DATA");
    check(message_is("Duplicate new sheet name.") && text_is(wb_sheet_name(wb, at + 1), "\xc3\xa4pfel"),
          "another sheet cannot take another case of a name");
    check(ws_set_name(other, "data") == 0 && message_is("Duplicate new sheet name."), "nor through ws_set_name");
    wb_rename_sheet(wb, at, "Data");
    check(message_is("Duplicate new sheet name."), "a sheet's own name unchanged is a duplicate");
    wb_rename_sheet(wb, at, "DATA");
    check(text_is(wb_sheet_name(wb, at), "DATA") && wb_get_sheet(wb, at) == data,
          "a sheet takes another case of its name");
    check(ws_set_name(data, "Data") == 1 && text_is(ws_name(data), "Data"), "and back through ws_set_name");
    check(ws_set_name(other, "\xc3\x84PFEL") == 1, "so does a name outside ASCII");
    for (i = 0; i < sizeof taken / sizeof taken[0]; ++i)
        check(wb_add_worksheet(wb, taken[i]) != NULL, taken[i]);
    /* The automatic name skips a name taken in another letter case. */
    check(wb_add_worksheet(wb, "SHEET1") != NULL && wb_add_worksheet(wb, NULL) != NULL &&
              text_is(wb_sheet_name(wb, wb_sheet_count(wb) - 1), "Sheet2"),
          "the automatic name after SHEET1 is Sheet2");
}

/* The active sheet stays active when it moves, or when a sheet moves across
   it; A, B and C are the first three sheets, B active. */
static void active_follows(kiv_workbook* wb) {
    static const struct {
        int from, to;
        const char* order; /* the first letters of the first three sheets after the move */
    } moves[] = {
        {1, 3, "ACB"}, /* the active one to the third place */
        {0, 3, "CBA"}, /* another one across it */
        {2, 1, "ACB"}, /* another one back across it */
        {1, 3, "ABC"}, /* the active one closes up behind the moved one */
        {0, 2, "BAC"}, /* and moves forward when the one before it moves past it */
    };
    size_t i;
    check(wb_set_active_sheet(wb, 1) == 1 && text_is(wb_sheet_name(wb, 1), "B"), "B active");
    for (i = 0; i < sizeof moves / sizeof moves[0]; ++i) {
        char order[4] = "???";
        char what[80];
        int k, active;
        wb_shift_sheet(wb, moves[i].from, moves[i].to);
        for (k = 0; k < 3; ++k)
            if (wb_sheet_name(wb, k)) order[k] = wb_sheet_name(wb, k)[0];
        active = wb_get_active_sheet(wb);
        snprintf(what, sizeof what, "move %d to %d: %s with B active", moves[i].from, moves[i].to, moves[i].order);
        check(strcmp(order, moves[i].order) == 0 && text_is(wb_sheet_name(wb, active), "B"), what);
    }
}

/* Sizes outside 1 to 409 points are refused and change nothing. */
static void font_sizes(kiv_workbook* wb) {
    static const int refused[] = {0, -1, 410, 1000000, -2147483647 - 1};
    static const char* message = "The font size must be between 1 and 409 points.";
    kiv_style* style = wb_make_normal_style(wb);
    size_t i;
    check(style != NULL, "a style");
    if (!style) return;
    style_set_font(style, "Arial", 12);
    for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        style_set_font_size(style, refused[i]);
        check(message_is(message) && style_font_size(style) == 12, "style_set_font_size refuses the size");
        if (refused[i] == 0) continue; /* style_set_font keeps the size for 0 */
        style_set_font(style, "Courier", refused[i]);
        check(message_is(message) && style_font_size(style) == 12 && text_is(style_font_name(style), "Arial"),
              "style_set_font refuses the size and keeps the name");
    }
    style_set_font_size(style, 1);
    check(style_font_size(style) == 1, "1 point");
    style_set_font_size(style, 409);
    check(style_font_size(style) == 409, "409 points");
    style_set_font(style, "Courier", 0);
    check(style_font_size(style) == 409 && text_is(style_font_name(style), "Courier"), "size 0 keeps the size");
    style_release(style);
}

/* Built-in styles are found by their lower-case keys. */
static void named_styles(kiv_workbook* wb) {
    kiv_style* good = wb_get_named_style(wb, "good");
    kiv_style* normal = wb_get_named_style(wb, "normal");
    check(good != NULL && normal != NULL, "\"good\" and \"normal\" are found");
    check(wb_get_named_style(wb, "Good") == NULL && wb_get_named_style(wb, "Normal") == NULL,
          "\"Good\" and \"Normal\" are no keys");
    if (good) style_release(good);
    if (normal) style_release(normal);
}

/* Runs a Python script of a few lines with the given arguments; 1 when it exits 0. */
static int python(const char* folder, const char* name, const char* text, const char* args) {
    char script[1024], command[3200];
    FILE* f;
    snprintf(script, sizeof script, "%s/%s", folder, name);
    f = fopen(script, "w");
    if (!f) return 0;
    fputs(text, f);
    fclose(f);
    snprintf(command, sizeof command, "/usr/bin/python3 %s %s", script, args);
    return system(command) == 0;
}

/* The loaded file holds "inf" as a number and "History" as a sheet name. */
static void load_odd_file(const char* folder, const char* xlsx) {
    char odd[1100], again[1100], args[2300];
    kiv_document* doc;
    snprintf(odd, sizeof odd, "%s/odd.xlsx", folder);
    snprintf(again, sizeof again, "%s/odd-again.xlsx", folder);
    snprintf(args, sizeof args, "%s %s", xlsx, odd);
    check(python(folder, "odd.py",
                 "import sys, zipfile\n"
                 "src, dst = sys.argv[1], sys.argv[2]\n"
                 "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w') as b:\n"
                 "    for i in a.infolist():\n"
                 "        data = a.read(i.filename)\n"
                 "        if i.filename.startswith('xl/worksheets/'):\n"
                 "            data = data.replace(b'<v>7.5</v>', b'<v>inf</v>')\n"
                 "        if i.filename == 'xl/workbook.xml':\n"
                 "            data = data.replace(b'name=\"A\"', b'name=\"History\"')\n"
                 "        b.writestr(i, data)\n",
                 args),
          "writing a file with \"inf\" as a number");
    doc = doc_load(odd);
    check(doc != NULL, "the file loads");
    if (!doc) return;
    {
        kiv_workbook* wb = doc_get_workbook(doc);
        kiv_worksheet* values = NULL;
        int k, history = 0;
        for (k = 0; k < wb_sheet_count(wb); ++k)
            if (text_is(wb_sheet_name(wb, k), "Values")) values = wb_get_sheet(wb, k);
        check(values != NULL && text_is(ws_get_text(values, 1, 1), "inf") && ws_get_num(values, 2, 1) == 1e308,
              "\"inf\" is kept as a text");
        for (k = 0; k < wb_sheet_count(wb); ++k) history += text_is(wb_sheet_name(wb, k), "History");
        check(history == 1, "a loaded name is kept as the file has it");
        check(doc_save(doc, again), "the loaded file saved again");
    }
    doc_release(doc);
    check(python(folder, "odd-check.py",
                 "import sys, openpyxl\n"
                 "wb = openpyxl.load_workbook(sys.argv[1])\n"
                 "ws = wb['Values']\n"
                 "assert ws['A1'].value == 'inf', ws['A1'].value\n"
                 "assert 'History' in wb.sheetnames, wb.sheetnames\n",
                 again),
          "openpyxl reads the file saved again");
}

/* A CSV file of texts that read as no finite number. */
static void load_odd_csv(const char* folder) {
    char csv[1100], xlsx[1100];
    FILE* f;
    kiv_document* doc;
    snprintf(csv, sizeof csv, "%s/odd.csv", folder);
    snprintf(xlsx, sizeof xlsx, "%s/odd-csv.xlsx", folder);
    f = fopen(csv, "w");
    check(f != NULL, "writing the CSV file");
    if (!f) return;
    fputs("inf,nan,-Infinity,1e999,2.5\n", f);
    fclose(f);
    doc = doc_load_csv(csv, doc_create_csv_policy());
    check(doc != NULL, "the CSV file loads");
    if (!doc) return;
    check(doc_save(doc, xlsx), "saved as xlsx");
    doc_release(doc);
    check(python(folder, "csv-check.py",
                 "import sys, math, openpyxl\n"
                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                 "for c in ws[1]:\n"
                 "    assert not isinstance(c.value, float) or math.isfinite(c.value), c.value\n"
                 "assert ws['E1'].value == 2.5, ws['E1'].value\n",
                 xlsx),
          "openpyxl reads the CSV file saved as xlsx");
}

int main(int argc, char** argv) {
    int status;
    const char* folder = argc > 1 ? argv[1] : ".";
    char xlsx[1024];
    kiv_document* doc;
    kiv_workbook* wb;
    kiv_worksheet* ws;

    mkdir(folder, 0777);
    snprintf(xlsx, sizeof xlsx, "%s/names.xlsx", folder);

    doc = doc_create();
    wb = doc_get_workbook(doc);
    ws = wb_add_worksheet(wb, "Values");
    check(ws != NULL, "a worksheet");
    if (!ws) return 1;
    numbers(ws);
    sheet_names(wb);
    font_sizes(wb);
    named_styles(wb);
    doc_release(doc);

    /* The saved order and active sheet, as another program reads them. */
    doc = doc_create();
    wb = doc_get_workbook(doc);
    check(wb_add_worksheet(wb, "A") && wb_add_worksheet(wb, "B") && wb_add_worksheet(wb, "C"), "A, B and C");
    ws = wb_add_worksheet(wb, "Values");
    check(ws && ws_set_num(ws, 1, 1, 7.5) && ws_set_num(ws, 2, 1, 1e308), "values to save");
    active_follows(wb);
    if (failures) return 1;
    status = save_and_release(doc, xlsx);
    if (status != 0) return status;
    check(python(folder, "check.py",
                 "import sys, openpyxl\n"
                 "wb = openpyxl.load_workbook(sys.argv[1])\n"
                 "assert wb.sheetnames == ['B', 'A', 'C', 'Values'], wb.sheetnames\n"
                 "assert wb.active.title == 'B', wb.active.title\n"
                 "ws = wb['Values']\n"
                 "assert ws['A1'].value == 7.5 and ws['A2'].value == 1e308, 'numbers'\n",
                 xlsx),
          "openpyxl reads the saved order, active sheet and numbers");
    load_odd_file(folder, xlsx);
    load_odd_csv(folder);
    return failures ? 1 : 0;
}
