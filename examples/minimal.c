/* The smallest C client of the installed library: it writes a workbook,
   reads it back and prints what it read. Build it with
     cc minimal.c $(pkg-config --cflags --libs kiv) -Wl,-rpath,$(pkg-config --variable=libdir kiv) -o minimal
   Usage: minimal <file.xlsx> */
#include <stdio.h>

#include <kiv/kiv.h>

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "minimal.xlsx";
    kiv_document* doc = create_document();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Sheet1");
    ws_set_text(ws, 1, 1, "Total");
    ws_set_num(ws, 1, 2, 42.5);
    if (!doc_save(doc, path)) {
        fprintf(stderr, "saving failed: %s\n", run_msg());
        return 1;
    }
    doc_release(doc);

    doc = load_document(path);
    if (!doc) {
        fprintf(stderr, "loading failed: %s\n", run_msg());
        return 1;
    }
    ws = wb_get_sheet(doc_get_workbook(doc), 0);
    printf("%s %g\n", ws_get_text(ws, 1, 1), ws_get_num(ws, 1, 2));
    doc_release(doc);
    return 0;
}
