// Formulas nested deeply: a file may hold a formula tens of thousands of
// parentheses deep, and a text of 8,192 characters may nest 4,095 levels.
// Every walk of a formula's tokens (parsing, printing, the edits' reading of
// what a formula reads, dependencies) keeps its own stack, so such formulas
// load, follow edits and save, also on a thread of a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "interface_fixture.h"
#include "package/package_util.h"

namespace deep_formulas {

using interface_test::message;

std::string nested(const std::string& inner, int levels) {
    return std::string(static_cast<std::size_t>(levels), '(') + inner + std::string(static_cast<std::size_t>(levels), ')');
}

std::string formula_of(kiv_worksheet* ws, int row, int col) {
    const char* text = ws_get_formula_expr(ws, row, col);
    return text ? text : "(none)";
}

// Runs `work` on a thread whose stack is `bytes` long.
void on_small_stack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

class DeepFormulas : public interface_test::scratch_test {};

// A file's formula 40,000 parentheses deep and a defined name 100,000 deep:
// loaded, edited by a row insert, saved and loaded again.
TEST_F(DeepFormulas, FormulasOfAFileNestedTensOfThousandsDeepFollowEditsAndSave) {
    const std::string deep_cell = nested("B1+1", 40000);
    const std::string deep_name = nested("Sheet1!$B$1", 100000);
    const std::string path = file("deep.xlsx");
    package_test::write_package(
        path, package_test::minimal_package(
                  {{"xl/workbook.xml",
                    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") +
                        package_test::ns_main + "\" xmlns:r=\"" + package_test::ns_rel +
                        "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                        "<definedName name=\"Deep\">" + deep_name + "</definedName></definedNames></workbook>"},
                   {"xl/worksheets/sheet1.xml",
                    package_test::sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><f>" + deep_cell +
                                            "</f><v>6</v></c><c r=\"B1\"><v>5</v></c></row><row r=\"2\"><c r=\"A2\"><f>"
                                            "Deep*2</f><v>10</v></c></row></sheetData>")}}));
    kiv_document* doc = load_document(path.c_str());
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << message();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    EXPECT_EQ(formula_of(ws, 1, 1), deep_cell);
    // A row opened below the references, then a number read by both.
    ASSERT_TRUE(ws_insert_row(ws, 2, 1)) << message();
    EXPECT_EQ(formula_of(ws, 3, 1), "Deep*2");
    ASSERT_TRUE(ws_set_num(ws, 1, 2, 7)) << message();
    const std::string saved = file("deep_saved.xlsx");
    ASSERT_TRUE(doc_save(doc, saved.c_str())) << message();
    doc_release(doc);

    doc = load_document(saved.c_str());
    ASSERT_NE(doc, nullptr) << message();
    kiv_workbook* wb = doc_get_workbook(doc);
    ws = wb_get_sheet(wb, 0);
    EXPECT_EQ(formula_of(ws, 1, 1), deep_cell);
    EXPECT_EQ(formula_of(ws, 3, 1), "Deep*2");
    ASSERT_EQ(wb_defined_name_num(wb), 1);
    EXPECT_EQ(wb_get_defined_name_expr(wb, 0), deep_name);
    doc_release(doc);
}

// The deepest formulas ws_set_formula takes (8,192 characters: 4,095
// parentheses, or 8,190 signs) are set, moved by a row insert and saved on
// a thread whose stack is 1 MiB.
TEST_F(DeepFormulas, TheDeepestFormulasSetAreEditedOnAThreadOfAOneMebibyteStack) {
    const std::string parens = nested("B1", 4095);
    const std::string signs = std::string(8190, '-') + "B1";
    const std::string calls = [] {
        std::string text = "B1";
        for (int i = 0; i < 1364; ++i) text = "-N(" + text + ")";  // 6 characters a level
        return text;
    }();
    ASSERT_EQ(parens.size(), 8192u);
    const std::string saved = file("deep_set.xlsx");
    bool done = false;
    on_small_stack(std::size_t{1} << 20, [&] {
        kiv_document* doc = create_document();
        kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Sheet1");
        ASSERT_TRUE(ws_set_num(ws, 1, 2, 3)) << message();
        ASSERT_TRUE(ws_set_formula(ws, 1, 1, parens.c_str())) << message();
        ASSERT_TRUE(ws_set_formula(ws, 1, 3, signs.c_str())) << message();
        ASSERT_TRUE(ws_set_formula(ws, 1, 4, calls.c_str())) << message();
        ASSERT_TRUE(ws_insert_row(ws, 1, 1)) << message();
        EXPECT_EQ(formula_of(ws, 2, 1), nested("B2", 4095));
        EXPECT_EQ(formula_of(ws, 2, 3), std::string(8190, '-') + "B2");
        ASSERT_TRUE(ws_set_num(ws, 2, 2, 4)) << message();
        ASSERT_TRUE(doc_save(doc, saved.c_str())) << message();
        doc_release(doc);
        done = true;
    });
    ASSERT_TRUE(done);
    kiv_document* doc = load_document(saved.c_str());
    ASSERT_NE(doc, nullptr) << message();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    EXPECT_EQ(formula_of(ws, 2, 1), nested("B2", 4095));
    EXPECT_EQ(formula_of(ws, 2, 4).size(), calls.size());
    doc_release(doc);
}

}  // namespace deep_formulas
