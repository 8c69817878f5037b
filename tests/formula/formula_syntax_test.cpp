// Formula texts a client sets: those no program can read are refused with
// what is wrong; unusual forms that are formulas are kept, print back and
// parse again to the same tokens; the forms only shown to a user are stored
// as files hold them; a file's formula is kept whatever its form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_test_util.h"
#include "mta/formula/parser/formula_parser.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/parser/formula_syntax.h"

namespace {

using kiv::mta::Table;
using kiv::mta::formula::token_t;
using kiv::test::last_message;

// Kinds and printed text of tokens, to compare two parses.
std::string syn_shape(const std::vector<token_t>& tokens, const kiv::coord_t& at) {
    std::string out;
    for (const token_t& t : tokens) out += std::to_string(static_cast<int>(t.get_opcode())) + " ";
    return out + "| " + kiv::mta::formula::print_formula(tokens, at);
}

// Sheets Sheet1 (the formulas' own), Sheet2, Sheet3, "S 2" and S3; the
// workbook names Rate and R2C3 (as a file may hold one); table Sales on
// Sheet1 over A10:B12.
class FormulaSyntax : public ::testing::Test {
protected:
    void SetUp() override {
        sheet_ = &book_.add("Sheet1");
        for (const char* name : {"Sheet2", "Sheet3", "S 2", "S3"}) book_.add(name);
        ASSERT_TRUE(sheet_->set_defined_name({"Rate", -1}, "Sheet1!$B$1"));
        std::string name = "R2C3", text = "Sheet1!$C$2";
        kiv::mta::defined_name_prop props;
        ASSERT_TRUE(sheet_->set_defined_name_(name, text, props, -1));
        ASSERT_NE(sheet_->get_tabledef_manager().add_tabledef(kiv::mta::tabledef_type_enum::worksheet, "Sales",
                                                               kiv::test::range(10, 1, 12, 2)),
                  nullptr);
    }

    std::vector<token_t> parse_at(int row, const std::string& text) {
        kiv::mta::formula::formula_parser parser(sheet_->get_formula_context(), kiv::test::at(*sheet_, row, 5), text);
        if (!parser.parse()) return {};
        return std::move(parser.get_tokens());
    }

    kiv::test::workbook_sheets book_;
    Table* sheet_ = nullptr;
};

TEST_F(FormulaSyntax, TextsNoProgramReadsAreRefusedWithTheirFault) {
    const std::pair<const char*, const char*> cases[] = {
        {"SUM(", "'(' at position 4 is not closed"},
        {"SUM(A1:A3", "'(' at position 4 is not closed"},
        {"SUM((A1)", "'(' at position 4 is not closed"},
        {"1+", "the operator '+' at position 2 has no operand after it"},
        {"A1 +", "the operator '+' at position 4 has no operand after it"},
        {"-", "the operator '-' at position 1 has no operand after it"},
        {"SUM(A1,1*)", "the operator '*' at position 9 has no operand after it"},
        {")(", "')' at position 1 closes no '('"},
        {"SUM(A1))", "')' at position 8 closes no '('"},
        {"*2", "the operator '*' at position 1 has no operand before it"},
        {"A1< >B1", "the operator '>' at position 5 has no operand before it"},
        {"A1<>", "the operator '<>' at position 3 has no operand after it"},
        {"(1)(2)", "'(' at position 4 follows an operand without an operator between them"},
        {"\"a\"B1", "'B1' at position 4 follows an operand without an operator between them"},
        {"()", "'(' at position 1 holds nothing"},
        {"A1;B1", "the character ';' at position 3 has no place here"},
        {"A1~2", "the character '~' at position 3 has no place here"},
        {"A@1", "the character '@' at position 2 has no place here"},
        {"\"ab", "the text at position 1 is not closed"},
        {"'Sheet2!A1", "the quote at position 1 is not closed"},
        {"Sales[Qty", "'[' at position 6 is not closed"},
        {"A1]", "']' at position 3 closes no '['"},
        {"{1,,2}", "the array constant at position 1 has an empty element"},
        {"{}", "the array constant at position 1 has an empty element"},
        {"{1,2", "'{' at position 1 is not closed"},
        {"{1+2}", "the array constant at position 1 holds something other than numbers, texts, TRUE, FALSE and "
                  "error values (position 3)"},
        {"1}", "'}' at position 2 closes no '{'"},
        {"#FOO+1", "'#FOO' at position 1 is no error value"},
        {"1.2.3", "'1.2.3' at position 1 is neither a number nor a name"},
        {"Sheet2!", "'!' at position 7 has no reference after it"},
        {"@", "'@' at position 1 has no operand after it"},
        {"==A1", "the operator '=' at position 1 has no operand before it"},
        // A "$" out of place, and in an unquoted sheet name.
        {"$$A1", "the character '$' at position 2 has no place here"},
        {"A$$1", "the character '$' at position 3 has no place here"},
        {"SUM(A1$:B2)", "the character '$' at position 7 has no place here"},
        {"$A$+1", "the character '$' at position 3 has no place here"},
        {"S$1!A1", "the character '$' at position 2 has no place here"},
        {"Rate$", "the character '$' at position 5 has no place here"},
        // A "!" with no sheet before it, or a second one.
        {"!A1", "'!' at position 1 has no sheet name before it"},
        {"A1!!B1", "'!' at position 4 has no sheet name before it"},
        {"Sheet2!A1!B1", "the character '!' at position 10 has no place here"},
        // An intersection takes references, never a constant.
        {"1 2", "the space (an intersection) at position 2 joins a constant: only references intersect"},
        {"SUM(A1:A3 5%)", "the space (an intersection) at position 10 joins a constant: only references intersect"},
        {"A1 \"x\"", "the space (an intersection) at position 3 joins a constant: only references intersect"},
        {"{1,2} A1", "the space (an intersection) at position 6 joins a constant: only references intersect"},
        {"A1 #N/A", "the space (an intersection) at position 3 joins a constant: only references intersect"},
        {"A1 true", "the space (an intersection) at position 3 joins a constant: only references intersect"},
        {"TRUE FALSE", "the space (an intersection) at position 5 joins a constant: only references intersect"},
        {"A1 (1)", "the space (an intersection) at position 3 joins a constant: only references intersect"},
        {"SUM(A1 ((-TRUE)))", "the space (an intersection) at position 7 joins a constant: only references intersect"},
        {"(1) A1", "the space (an intersection) at position 4 joins a constant: only references intersect"},
        // A union takes references too: a decimal comma typed in a formula
        // (A1*2,5) is no union.
        {"A1*2,5", "',' at position 5 (a union) joins a constant: only references unite"},
        {"SUM((A1,5))", "',' at position 8 (a union) joins a constant: only references unite"},
        {"(5,A1)", "',' at position 3 (a union) joins a constant: only references unite"},
        {"SUM((A1,-5%),1)", "',' at position 8 (a union) joins a constant: only references unite"},
        {"(A1,(TRUE))", "',' at position 4 (a union) joins a constant: only references unite"},
        {"(A1,\"x\")", "',' at position 4 (a union) joins a constant: only references unite"},
        // Other programs read "T: D" and "T:+D" as the names T and D.
        {"A1+SUM(T:+D)", "the range operator ':' at position 9 is followed by a blank or a sign: a range joins "
                         "its ends at once"},
        {"A1+SUM(T: D)", "the range operator ':' at position 9 is followed by a blank or a sign: a range joins "
                         "its ends at once"},
        {"A1:-B2", "the range operator ':' at position 3 is followed by a blank or a sign: a range joins its ends "
                   "at once"},
        // References in R1C1 notation, quotes past the sheet name and
        // ragged arrays, which other programs read as errors.
        {"R[1]C[1]", "'R[1]C[1]' at position 1 is a reference in R1C1 notation, which a formula in A1 notation "
                     "cannot hold"},
        {"SUM(Sheet2!rc[-1])", "'rc[-1]' at position 12 is a reference in R1C1 notation, which a formula in A1 "
                               "notation cannot hold"},
        {"R[2]+C3", "'R[2]' at position 1 is a reference in R1C1 notation, which a formula in A1 notation cannot hold"},
        {"'Sheet2'!'A1'", "the quote at position 10 has no place after the sheet name's '!'"},
        {"{1,2;3}", "the array constant at position 1 has rows of different lengths: 2 values in its first row, 1 "
                    "in the row at position 6"},
        {"SUM({1;2,3;4})", "the array constant at position 5 has rows of different lengths: 1 value in its first "
                           "row, 2 in the row at position 8"},
    };
    for (const auto& [text, fault] : cases) {
        EXPECT_FALSE(sheet_->set_formula(1, 5, text)) << text;
        EXPECT_EQ(last_message(), std::string("Invalid formula: ") + fault + ".") << text;
        EXPECT_FALSE(sheet_->has_formula(1, 5)) << text;
    }
    // The position counts characters, not bytes.
    EXPECT_FALSE(sheet_->set_formula(1, 5, "\"\xc3\xa9\"&)"));
    EXPECT_EQ(last_message(), "Invalid formula: ')' at position 5 closes no '('.");
}

TEST_F(FormulaSyntax, UnusualFormulasAreKeptAndPrintBackToTheSameTokens) {
    const char* cases[] = {
        "FOOBAR(A1,2)",                          // a function the table lacks
        "_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)(A1)",  // a call of a function's result
        "_xlfn.LET(_xlpm.x,A2,_xlpm.x*Rate)",
        "[1]Sheet1!A1+1",                        // another workbook
        "'C:\\data\\[Book1.xlsx]Sheet1'!$A$1",
        "SUM(Sheet2:Sheet3!A1:B2)",              // 3-D references
        "'S 2:S3'!B1",
        "SUM(Sheet3:Sheet2!$A:$A)",
        "SUM(A:C)+SUM(2:3)+SUM($B:$B)",          // whole columns and rows
        "{1,2;3,4}",
        "{-1,\"a\";TRUE,#N/A}",
        "SUM((A1:A3,C1),(B1,Sheet2!B2))+Rate",   // unions of references
        "SUM(A1:B2 B1:B3)",                      // intersections
        "SUM(A1:B2\nB1:B3)",
        "A1 B1",
        "(A1:B2) C1",
        "A1 (B1:B2)",
        "A1 ((B1)) TRUE()",
        "Rate B1",
        "INDEX(A:A,1) B1:B3",
        "SUM($A:$B 1:$2)+SUM(2:3 B:B)+$A$1",     // whole rows; "$" in columns, rows and cells
        "Foo+Tax.Rate*Gr\xc3\xb6\xc3\x9f" "e",             // names the workbook lacks
        "Data!A1+Sheet9!A1:B2+[0]!Nm",           // a sheet and a workbook it lacks
        "SUM(Sales)+ROWS(Sales)",                // a table's name alone
        "Sales[[#This Row],[Column1]]",
        "IF(A1,,)+SUM()",                        // empty arguments
        "-+-A1%%",
        "\"a\"\"b\"&\"\"",
        "#REF!+Sheet2!#REF!",
        "A1\t+\r\nB1",
    };
    int row = 2;
    for (const char* text : cases) {
        ASSERT_TRUE(sheet_->set_formula(row, 5, text)) << text << ": " << last_message();
        EXPECT_EQ(sheet_->get_formula_expr(row, 5), text);
        const kiv::mta::formula::formula_cell* cell = sheet_->get_formula_cell__(row, 5);
        ASSERT_FALSE(cell->get_tokens().empty()) << text << ": " << last_message();
        const kiv::coord_t at = kiv::test::at(*sheet_, row, 5);
        const std::string printed = kiv::mta::formula::print_formula(cell->get_tokens(), at);
        EXPECT_EQ(syn_shape(parse_at(row, printed), at), syn_shape(cell->get_tokens(), at)) << text;
        EXPECT_TRUE(kiv::mta::formula::check_formula_syntax(printed).fault.empty()) << printed;
        ++row;
    }
}

TEST_F(FormulaSyntax, EachEndOfARangeOverASpanOfSheetsKeepsItsOwnDollarFlags) {
    // The reference after a span's cell is the range's last end, as after a
    // cell of one sheet: a running total keeps its relative end.
    const char* cases[] = {
        "SUM(Sheet2:Sheet3!$D$10:D10)",
        "SUM(Sheet2:Sheet3!$D$9:D10)",
        "SUM(Sheet2:Sheet3!$J$9:J9)",
        "SUM(Sheet2:Sheet3!D10:$D$10)",
        "SUM(Sheet2:Sheet3!$A1:A$1)",
        "SUM(Sheet2:Sheet3!B2:$A$1)",
        "SUM(Sheet2:Sheet3!A1:B2:$C$3)",
    };
    const std::pair<const char*, const char*> reordered[] = {
        // Ends given in another order come out first to last, each with
        // its flags.
        {"SUM(Sheet2:Sheet3!B2:$A$1)", "SUM(Sheet2:Sheet3!$A$1:B2)"},
        {"SUM(Sheet2:Sheet3!A1:B2:$C$3)", "SUM(Sheet2:Sheet3!A1:$C$3)"},
    };
    for (const char* text : cases) {
        ASSERT_TRUE(sheet_->set_formula(1, 5, text)) << text << ": " << last_message();
        const kiv::coord_t at = kiv::test::at(*sheet_, 1, 5);
        std::string expected = text;
        for (const auto& [given, printed] : reordered)
            if (expected == given) expected = printed;
        EXPECT_EQ(kiv::mta::formula::print_formula(sheet_->get_formula_cell__(1, 5)->get_tokens(), at), expected);
    }
}

TEST_F(FormulaSyntax, FormsOnlyShownToAUserAreStoredAsFilesHoldThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"A1#", "_xlfn.ANCHORARRAY(A1)"},
        {"SUM(Sheet2!B2#)", "SUM(_xlfn.ANCHORARRAY(Sheet2!B2))"},
        // "@" before a reference or a name that begins the formula goes;
        // elsewhere it is the function SINGLE around its operand.
        {"@A1:A3", "A1:A3"},
        {" @Rate*2", "Rate*2"},
        {"@INDEX(A:A,1)+@Rate", "_xlfn.SINGLE(INDEX(A:A,1))+_xlfn.SINGLE(Rate)"},
        {"@(A1:A3)", "_xlfn.SINGLE((A1:A3))"},
        {"SUM(@A2:A4)", "SUM(_xlfn.SINGLE(A2:A4))"},
        {"SUM(@Sheet2!A1:B2, 1)-@A1", "SUM(_xlfn.SINGLE(Sheet2!A1:B2), 1)-_xlfn.SINGLE(A1)"},
        {"1+@A1#+@(2)", "1+_xlfn.SINGLE(_xlfn.ANCHORARRAY(A1))+_xlfn.SINGLE((2))"},
        {"@A1+@B1:INDEX(B:B,3)", "A1+_xlfn.SINGLE(B1:INDEX(B:B,3))"},
        // Functions newer than the file format's first edition: their stored
        // names, upper case; never inside texts, sheet or defined names.
        {"CONCAT(\"a\",A2)", "_xlfn.CONCAT(\"a\",A2)"},
        {"concat(\"concat(\",Rate)&ifs(A1>0,1,TRUE,2)", "_xlfn.CONCAT(\"concat(\",Rate)&_xlfn.IFS(A1>0,1,TRUE,2)"},
        {"Filter(A1:A3,A1:A3>0)+XLookup(1,A:A,B:B)", "_xlfn._xlws.FILTER(A1:A3,A1:A3>0)+_xlfn.XLOOKUP(1,A:A,B:B)"},
        {"_xlfn.concat(A1)&TEXTJOIN(\",\",TRUE,A1:A3)", "_xlfn.concat(A1)&_xlfn.TEXTJOIN(\",\",TRUE,A1:A3)"},
        {"ISO.CEILING(A1)+SUM(A1)+@IFNA(A1,0)", "ISO.CEILING(A1)+SUM(A1)+_xlfn.SINGLE(_xlfn.IFNA(A1,0))"},
        // LET and LAMBDA: parameters prefixed where declared and where used
        // inside the call that binds them.
        {"LET(x,1,x+1)", "_xlfn.LET(_xlpm.x,1,_xlpm.x+1)"},
        {"let( Tax , A2, y, Tax*2, y+tax+Rate)", "_xlfn.LET( _xlpm.Tax , A2, _xlpm.y, _xlpm.Tax*2, _xlpm.y+_xlpm.tax+Rate)"},
        {"LAMBDA(x,y,x*y)(2,3)", "_xlfn.LAMBDA(_xlpm.x,_xlpm.y,_xlpm.x*_xlpm.y)(2,3)"},
        {"LET(f,LAMBDA(v,v*2),f(A1)+BYCOL(A1:B2,LAMBDA(col,SUM(col))))",
         "_xlfn.LET(_xlpm.f,_xlfn.LAMBDA(_xlpm.v,_xlpm.v*2),_xlpm.f(A1)+_xlfn.BYCOL(A1:B2,_xlfn.LAMBDA(_xlpm.col,"
         "SUM(_xlpm.col))))"},
        {"LET(x,2,LET(x,3,x))*Sheet2!A1", "_xlfn.LET(_xlpm.x,2,_xlfn.LET(_xlpm.x,3,_xlpm.x))*Sheet2!A1"},
        {"\"LET(x,1,x)\"&SUM(Sales[Column1])", "\"LET(x,1,x)\"&SUM(Sales[Column1])"},
        // The this-row mark of a table reference, with a table's name.
        {"\"@A1#\"&Sales[@Column1]", "\"@A1#\"&Sales[[#This Row],[Column1]]"},
        {"Sales[@[Column1]]+Sales[@[Column1]:[Column2]]*ROWS(Sales[@])",
         "Sales[[#This Row],[Column1]]+Sales[[#This Row],[Column1]:[Column2]]*ROWS(Sales[[#This Row]])"},
        // Sheet names that read as cells are quoted: S3:Sheet3!A1 is no
        // range from the cell S3 to other programs.
        {"S3!A1+SUM(Sheet3:S3!B1:B2)", "'S3'!A1+SUM('Sheet3:S3'!B1:B2)"},
        {"SUM(S3!A:A)*\"S3!A1\"", "SUM('S3'!A:A)*\"S3!A1\""},
    };
    for (const auto& [text, stored] : cases) {
        ASSERT_TRUE(sheet_->set_formula(1, 5, text)) << text << ": " << last_message();
        EXPECT_EQ(sheet_->get_formula_expr(1, 5), stored);
        EXPECT_FALSE(sheet_->get_formula_cell__(1, 5)->get_tokens().empty()) << text;
    }
}

TEST_F(FormulaSyntax, ThisRowWithoutTableNameTakesTheTableHoldingTheCellAndIsRefusedOutsideTables) {
    // Sales spans A10:B12; B11 is one of its data cells, E11 is not.
    ASSERT_TRUE(sheet_->set_formula(11, 2, "[@Column1]*2+[@]")) << last_message();
    EXPECT_EQ(sheet_->get_formula_expr(11, 2), "Sales[[#This Row],[Column1]]*2+Sales[[#This Row]]");
    EXPECT_FALSE(sheet_->get_formula_cell__(11, 2)->get_tokens().empty());
    // Outside every table no program reads it: refused, the cell unchanged.
    ASSERT_TRUE(sheet_->set_formula(11, 5, "A1*3")) << last_message();
    for (const char* text : {"[@Column1]*2", "SUM(A1,[@])", "1+[@[Column1]:[Column2]]"}) {
        EXPECT_FALSE(sheet_->set_formula(11, 5, text)) << text;
        EXPECT_NE(last_message().find("names no table, and the cell is in none whose row it could read"),
                  std::string::npos)
            << last_message();
        EXPECT_EQ(sheet_->get_formula_expr(11, 5), "A1*3");
    }
    EXPECT_EQ(last_message(),
              "Invalid formula: '[@[Column1]:[Column2]]' at position 3 names no table, and the cell is in none whose "
              "row it could read.");
}

TEST_F(FormulaSyntax, StoredTextsLongerThanAFileTakesAreRefused) {
    // 8,192 characters without "=", counted on the stored text.
    std::string fits = "A1";
    while (fits.size() < 8192) fits += "+A1";
    ASSERT_TRUE(sheet_->set_formula(1, 5, "=" + fits)) << last_message();
    EXPECT_EQ(sheet_->get_formula_expr(1, 5).size(), 8192u);
    // Typed within the limit, stored past it by the prefix of CONCAT.
    const std::string typed = "CONCAT(\"" + std::string(8182, 'x') + "\")";
    ASSERT_EQ(typed.size(), 8192u);
    EXPECT_FALSE(sheet_->set_formula(1, 5, typed));
    EXPECT_EQ(last_message(), "Invalid formula: the formula is 8198 characters long as stored (with the prefixes "
                              "files need, without \"=\"); a formula may have at most 8,192.");
    EXPECT_EQ(sheet_->get_formula_expr(1, 5), fits);  // the cell keeps what it had
    // Characters, not bytes: 8,192 two-byte letters fit.
    std::string letters = "\"";
    for (int k = 0; k < 8190; ++k) letters += "\xc3\xa9";
    ASSERT_TRUE(sheet_->set_formula(2, 5, letters + "\"")) << last_message();
    // A sheet name quoted when stored counts with its quotes.
    std::string cells = "S3!A1";
    while (cells.size() + 6 <= 8192) cells += "+S3!A1";
    ASSERT_LE(cells.size(), 8192u);
    EXPECT_FALSE(sheet_->set_formula(3, 5, cells));
    EXPECT_NE(last_message().find("characters long as stored"), std::string::npos) << last_message();
    // Defined names are held to the same limit.
    EXPECT_FALSE(sheet_->set_defined_name({"Long", -1}, "Sheet1!A1+" + typed));
    EXPECT_NE(last_message().find("a formula may have at most 8,192"), std::string::npos) << last_message();
}

TEST_F(FormulaSyntax, DefinedNamesAreStoredInTheFileFormToo) {
    const std::pair<const char*, const char*> cases[] = {
        {"LAMBDA(x,x*2)", "_xlfn.LAMBDA(_xlpm.x,_xlpm.x*2)"},
        {"LET(v,Sheet2!$A$1,v*Rate)", "_xlfn.LET(_xlpm.v,Sheet2!$A$1,_xlpm.v*Rate)"},
        {"concat(Sheet2!$A$1,\"x\")", "_xlfn.CONCAT(Sheet2!$A$1,\"x\")"},
        {"SUM(@Sheet2!$A$1:$A$3)", "SUM(_xlfn.SINGLE(Sheet2!$A$1:$A$3))"},
    };
    int k = 0;
    for (const auto& [text, stored] : cases) {
        const std::string name = "Form" + std::to_string(++k);
        ASSERT_TRUE(sheet_->set_defined_name({name, -1}, text)) << text << ": " << last_message();
        EXPECT_EQ(sheet_->get_defined_name_expr({name, -1}), stored);
    }
    const std::pair<const char*, const char*> refused[] = {
        {"Sheet2!R[1]C[1]", "Invalid formula: 'R[1]C[1]' at position 8 is a reference in R1C1 notation, which a "
                            "formula in A1 notation cannot hold."},
        {"'Sheet2'!'A1'", "Invalid formula: the quote at position 10 has no place after the sheet name's '!'."},
        {"{1,2;3}", "Invalid formula: the array constant at position 1 has rows of different lengths: 2 values in "
                    "its first row, 1 in the row at position 6."},
        {"Sheet2!$A$1 TRUE", "Invalid formula: the space (an intersection) at position 12 joins a constant: only "
                             "references intersect."},
    };
    for (const auto& [text, message] : refused) {
        EXPECT_FALSE(sheet_->set_defined_name({"Bad", -1}, text)) << text;
        EXPECT_EQ(last_message(), message) << text;
    }
    EXPECT_FALSE(sheet_->has_defined_name({"Bad", -1}));
}

TEST_F(FormulaSyntax, FileFormulasAreKeptAsRead) {
    const char* texts[] = {"SUM(", "A1#", "1 2", "!A1", "$$A1", "S3!A1", "CONCAT(A1)", "R[1]C[1]", "{1,2;3}"};
    int row = 1;
    for (const char* text : texts) kiv::test::import_formula(*sheet_, row++, 5, text);
    sheet_->get_formula_model().parse_formulas__();
    row = 1;
    for (const char* text : texts) EXPECT_EQ(sheet_->get_formula_expr(row++, 5), text);
    EXPECT_TRUE(sheet_->get_formula_cell__(1, 5)->get_tokens().empty());
    EXPECT_FALSE(sheet_->get_formula_cell__(6, 5)->get_tokens().empty());
}

}  // namespace
