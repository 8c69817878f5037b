/* A C99 client of libkiv.so working on a workbook: sheets, settings, defined
   names, named styles, styles and rich texts through the wb_, style_ and rt_
   functions; it saves the workbook for the reader check and loads it back.
   Usage: test_c_workbook <scratch folder> [reload]. Without "reload" it
   builds and writes <folder>/workbook.xlsx; with it, it loads that file and
   checks what came back. Exits 0 when every check holds, 1 on a failed
   check, and 77 (a skip) when everything but saving held and this build
   cannot write xlsx packages. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "interface/kiv.h"

#include "c_check.h"

/* Checks a workbook in two runs that share only the saved file: one builds and saves it, the other
   loads it in reload. In the first, without_sheets must come before build_sheets, as it needs an
   empty workbook, and the later steps use the sheets by name or index. The 1904 flag, R1C1 mode,
   manual calculation, two defined names and the style Highlight that these steps leave behind are
   what reload expects, so a change on one side needs the same change on the other. */
static const char* no_sheet = "At least one worksheet is required, please add a worksheet first.";

/* What needs no worksheet, and what refuses without one. */
static void without_sheets(kiv_workbook* wb) {
    /* Starts at 7, which is no flag value, so that a missing write shows. */
    int local = 7;
    check(!wb_set_defined_name(wb, "Total", "Data!$A$1", NULL) &&
              message_is("Cannot define a name as there is no worksheet available."),
          "a defined name without worksheet");
    /* The flag is written whatever the result: 0 here. */
    check(wb_get_defined_name(wb, 0, &local) == NULL && local == 0, "no defined names");
    check(wb_make_normal_style(wb) == NULL && message_is(no_sheet), "no normal style without worksheet");
    check(wb_get_active_sheet(wb) == -1 && message_is("There are no sheets yet."), "no active sheet");
    /* Here 0 would be a valid count, so a null handle is reported as -1. */
    check(wb_sheet_count(NULL) == -1 && message_is("The workbook handle is null."), "a NULL workbook");
    check(style_font_size(NULL) == -1 && message_is("The style handle is null."), "a NULL style");
    check(rt_segments_num(NULL) == -1 && message_is("The rich-text handle is null."), "a NULL rich text");
}

/* Four sheets in the order First, Data, Hidden, Secret; Data active. */
static void build_sheets(kiv_workbook* wb) {
    check(wb_add_worksheet(wb, "Data") != NULL, "adding Data");
    /* Position -1 appends, while 0 below inserts in front and moves Data to index 1 and Hidden to
       2. */
    check(wb_insert_worksheet(wb, -1, "Hidden") != NULL, "appending Hidden");
    check(wb_insert_worksheet(wb, 0, "First") != NULL, "inserting First");
    check(wb_add_worksheet(wb, NULL) != NULL && text_is(wb_sheet_name(wb, 3), "Sheet1"), "an automatic name");
    /* The sheet's own current name counts as taken too. The call's result isn't used, so the
       message tells the outcome. */
    wb_rename_sheet(wb, 3, "Sheet1");
    check(message_is("Duplicate new sheet name."), "renaming a sheet to its own name");
    wb_rename_sheet(wb, 3, "Secret");
    check(wb_add_worksheet(wb, "Data") == NULL && message_is("Duplicate sheet name."), "a duplicate name");
    check(wb_add_worksheet(wb, "0123456789012345678901234567890X") == NULL &&
              message_is("Worksheet name cannot contain more than 31 characters."),
          "a name of 32 characters");
    /* The last two bytes begin a three-byte UTF-8 character that never ends. The count of 4 also
       shows that none of the refused adds left a sheet behind. */
    check(wb_add_worksheet(wb, "Data\xe2\x82") == NULL && message_is("The text is not valid UTF-8.") &&
              wb_sheet_count(wb) == 4,
          "a name of invalid UTF-8");
    wb_set_sheet_state(wb, 2, SHEET_HIDDEN);
    wb_set_sheet_state(wb, 3, SHEET_VERY_HIDDEN);
    /* The cast passes a value the enum doesn't have. Sheet 0 must stay visible, which reload
       confirms. */
    wb_set_sheet_state(wb, 0, (SheetStateEnum)3);
    check(message_is("state: Invalid parameter value. Please refer to enum SheetStateEnum in enum.h"),
          "a state outside SheetStateEnum");
    check(wb_set_active_sheet(wb, 1) == 1 && wb_get_active_sheet(wb) == 1, "Data is active");
    /* For index 4, one past the end, the type is 0, whereas wb_get_sheet below answers NULL with a
       message. */
    check(wb_sheet_count(wb) == 4 && wb_sheet_type(wb, 0) == 1 && wb_sheet_type(wb, 4) == 0, "four worksheets");
    check(wb_get_sheet(wb, 4) == NULL && message_is("Index out of range."), "no fifth sheet");
}

/* Date system, reference style and calculation mode; flags cross as ints. */
static void settings(kiv_workbook* wb) {
    wb_set_date1904(wb, -1);
    check(wb_is_date1904(wb) == 1, "any non-zero flag is true");
    wb_set_a1_ref_mode(wb, 0);
    check(wb_is_a1_ref_mode(wb) == 0, "R1C1 references");
    wb_set_calc_mode(wb, CALC_MANUAL);
    wb_set_calc_mode(wb, CALC_AUTO);
    check(wb_get_calc_mode(wb) == CALC_AUTO, "automatic calculation restored");
    wb_set_calc_mode(wb, (CalcTypeEnum)3);
    check(message_is("type: Invalid parameter value. Please refer to enum CalcTypeEnum in enum.h"),
          "a mode outside CalcTypeEnum");
    /* Automatic mode was restored above, so manual is set once more for the saved file; reload
       looks for it. */
    wb_set_calc_mode(wb, CALC_MANUAL);
}

/* A NULL scope defines a name for the whole workbook, a sheet name limits it to that sheet. */
static void defined_names(kiv_workbook* wb) {
    int local = 7;
    check(wb_set_defined_name(wb, "Total", "Data!$A$1:$A$3", NULL) == 1, "a workbook name");
    check(wb_set_defined_name(wb, "Local", "First!$B$1", "First") == 1, "a sheet name");
    check(wb_defined_name_num(wb) == 2, "two names");
    check(wb_get_defined_name(wb, 0, NULL) != NULL, "a NULL scope flag");
    /* Either scope is accepted because the order of the names isn't assumed; a leftover 7 would
       fail. */
    check(wb_get_defined_name(wb, 0, &local) != NULL && (local == 0 || local == 1), "the scope flag as 0 or 1");
}

/* Named styles and the style functions. */
static void styles(kiv_workbook* wb) {
    kiv_style* style = wb_make_normal_style(wb);
    kiv_style* named;
    check(style != NULL, "the normal style");
    if (!style) return;
    /* The result is the format's id: 2 for the built-in "0.00", and 164, where custom ids begin,
       for a code that isn't built in. */
    check(style_set_numfmt(style, "0.00") == 2, "a built-in number format");
    check(style_set_numfmt(style, "0.0\" t\"") == 164 && text_is(style_numfmt_code(style), "0.0\" t\""),
          "a custom number format");
    check(style_set_numfmt_id(style, 9999) == 0 && message_is("No such number format ID."), "an unknown id");
    /* BORDER_OUTER sets several lines at once but can't be read back as one: it gives 0, and a
       single line such as BORDER_TOP has to be asked. */
    check(style_set_border(style, BORDER_OUTER, BORDER_MEDIUM) == 1 && style_border(style, BORDER_OUTER) == 0 &&
              style_border(style, BORDER_TOP) == BORDER_MEDIUM,
          "the outer border lines");
    check(style_set_border(style, (BorderIndexEnum)10, BORDER_THIN) == 0 &&
              message_is("index: Invalid parameter value. Please refer to enum BorderIndexEnum in enum.h"),
          "a bad border line");
    style_set_rotation(style, -100);
    /* An angle below the range is moved to its end, so -100 becomes -90 instead of being refused. */
    check(style_rotation(style) == -90, "rotation clamped");
    style_set_font(style, "Arial", 12);
    style_set_bold(style, 2);
    style_set_fill_pattern(style, PATTERN_SOLID);
    style_set_pattern_fg_color(style, 0xFFFFFF00UL);
    check(style_bold(style) == 1 && style_font_size(style) == 12, "font through C");

    /* The lower-case spelling still collides with the built-in style Normal, and the message
       quotes the name as it was passed. */
    check(wb_add_custom_style(wb, "normal", style) == NULL && message_is("Duplicate style name: normal"),
          "a built-in style name");
    named = wb_add_custom_style(wb, "Highlight", style);
    check(named != NULL && style_bold(named) == 1 && style_fill_pattern(named) == PATTERN_SOLID, "a named style");
    /* Releasing the handle doesn't take the style out of the workbook: reload still finds
       Highlight. */
    style_release(named);
    style_release(style);
}

/* Builds a text from one run without a style and one with, then reads the second run's font back.
   The text is put in no cell, so reload has nothing to check for it. */
static void rich_texts(kiv_workbook* wb) {
    kiv_richtext* rt = wb_make_richtext(wb);
    kiv_style* bold = wb_make_normal_style(wb);
    kiv_style* got = NULL;
    style_set_bold(bold, 1);
    style_set_underline(bold, UNDERLINE_SINGLE);
    rt_append(rt, "Hello", NULL);
    /* Position 99 lies far past the single run, and the new run simply goes to the end. */
    rt_insert(rt, 99, " world", bold);
    check(rt_segments_num(rt) == 2 && text_is(rt_plain_text(rt), "Hello world"), "two runs");
    /* Runs count from 0, so with two of them index 2 is the first one refused. */
    rt_remove(rt, 2);
    check(message_is("Sequence number error."), "removing past the end");
    /* The run's font comes back as a style handle through the last argument, and the caller
       releases it. */
    check(text_is(rt_text(rt, 1, &got), " world") && got != NULL && style_bold(got) == 1 &&
              style_underlined(got) == UNDERLINE_SINGLE,
          "a run's font");
    style_release(got);
    style_release(bold);
    rt_release(rt);
}

/* What the saved file gives back when loaded. */
static void reload(const char* path) {
    kiv_document* doc = doc_load(path);
    kiv_workbook* wb;
    kiv_style* named;
    check(doc != NULL, "loading the saved workbook");
    if (!doc) return;
    wb = doc_get_workbook(doc);
    check(wb_sheet_count(wb) == 4 && text_is(wb_sheet_name(wb, 0), "First") && text_is(wb_sheet_name(wb, 3), "Secret"),
          "sheet names loaded");
    check(wb_get_sheet_state(wb, 2) == SHEET_HIDDEN && wb_get_sheet_state(wb, 3) == SHEET_VERY_HIDDEN &&
              wb_get_sheet_state(wb, 0) == SHEET_VISIBLE,
          "sheet states loaded");
    check(wb_is_date1904(wb) == 1, "the 1904 date system loaded");
    check(wb_is_a1_ref_mode(wb) == 0, "R1C1 references loaded");
    check(wb_get_calc_mode(wb) == CALC_MANUAL, "manual calculation loaded");
    check(wb_get_active_sheet(wb) == 1, "the active sheet loaded");
    check(wb_defined_name_num(wb) == 2, "defined names loaded");
    named = wb_get_named_style(wb, "Highlight");
    check(named != NULL && style_bold(named) == 1, "the named style loaded");
    doc_release(doc);
}

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    char path[1024];
    kiv_document* doc;
    kiv_workbook* wb;

    mkdir(folder, 0777);
    snprintf(path, sizeof path, "%s/workbook.xlsx", folder);
    if (argc > 2 && strcmp(argv[2], "reload") == 0) {
        reload(path);
        return failures ? 1 : 0;
    }
    /* Removes the file of an earlier run, so that a later reload can't pass on old contents when
       saving fails. */
    remove(path);

    doc = doc_create();
    wb = doc_get_workbook(doc);
    without_sheets(wb);
    build_sheets(wb);
    settings(wb);
    defined_names(wb);
    styles(wb);
    rich_texts(wb);
    /* Stops before saving, so that the skip result 77 can't hide a failed check. */
    if (failures) return 1;

    if (!doc_save(doc, path)) {
        /* Only this message means a skip; a save that fails for another reason is a failed check. */
        if (strstr(run_msg(), "is not available in this build")) {
            printf("skipped: %s\n", run_msg());
            doc_release(doc);
            return 77;
        }
        check(0, "saving the workbook");
    }
    doc_release(doc);
    return failures ? 1 : 0;
}
