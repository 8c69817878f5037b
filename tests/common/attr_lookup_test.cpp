/*
 * Checks attribute lookups that walk a linked list of nodes from its head, plus the null-tolerant
 * helpers for comparing names and finding a text's index. One lookup matches whole names, one
 * ignores prefixes, and one resolves several names in a single call. The shared list holds a
 * duplicate and an unnamed node, so order and null handling are exercised throughout.
 */
#include "common/include/attr_lookup.h"
#include "common/source/xml/sxml_parser.h"

#include <gtest/gtest.h>

namespace {

using kiv::xml::sxml::node_attr_t;

// r:id="rId3" then val="7" then an unnamed attribute, then val="8" again at
// the head (the list runs from the last attribute written to the first).
struct attribute_list {
    // Members initialise in declaration order, so the strings must precede the nodes and each node
    // the one that links to it. The nodes point into their own object; a copy would still point
    // into the source.
    char n_rid[5] = "r:id", v_rid[5] = "rId3";
    char n_val[4] = "val", v_val[2] = "7";
    char v_anon[2] = "x";
    char n_val2[4] = "val", v_val2[2] = "8";
    node_attr_t rid{2, n_rid, v_rid, nullptr};
    node_attr_t val{0, n_val, v_val, &rid};
    node_attr_t anon{0, nullptr, v_anon, &val};
    node_attr_t head{0, n_val2, v_val2, &anon};
};

TEST(AttrLookup, NameIsAndValueIndex) {
    EXPECT_TRUE(kiv::name_is("row", "row"));
    EXPECT_FALSE(kiv::name_is("row", "Row"));
    EXPECT_FALSE(kiv::name_is(nullptr, "row"));
    EXPECT_FALSE(kiv::name_is("row", nullptr));

    const char* list[] = {"none", nullptr, "solid", "solid"};
    EXPECT_EQ(kiv::get_value_sn("solid", list, 4), 2);  // null entries skipped, lower index wins
    EXPECT_EQ(kiv::get_value_sn("none", list, 4), 0);
    EXPECT_EQ(kiv::get_value_sn("gray", list, 4), -1);
    EXPECT_EQ(kiv::get_value_sn(nullptr, list, 4), -1);
    // The count bounds the search, so even the entry at index 0 is not looked at.
    EXPECT_EQ(kiv::get_value_sn("none", list, 0), -1);
}

TEST(AttrLookup, SingleName) {
    attribute_list a;
    EXPECT_STREQ(kiv::get_attr_value("val", &a.head), "8");  // the first along the list
    EXPECT_STREQ(kiv::get_attr_value("r:id", &a.head), "rId3");
    EXPECT_EQ(kiv::get_attr_value("id", &a.head), nullptr);   // no namespace resolution
    // A null name does not match the unnamed attribute either.
    EXPECT_EQ(kiv::get_attr_value(nullptr, &a.head), nullptr);
    EXPECT_EQ(kiv::get_attr_value("val", nullptr), nullptr);
}

// Names compared without their prefix; namespace declarations are no
// attributes of the element.
TEST(AttrLookup, LocalNames) {
    EXPECT_STREQ(kiv::local_name_of("ns0:Row"), "Row");
    EXPECT_STREQ(kiv::local_name_of("Row"), "Row");
    EXPECT_STREQ(kiv::local_name_of(nullptr), "");

    attribute_list a;
    EXPECT_STREQ(kiv::get_local_attr_value("id", &a.head), "rId3");
    EXPECT_STREQ(kiv::get_local_attr_value("val", &a.head), "8");
    EXPECT_EQ(kiv::get_local_attr_value(nullptr, &a.head), nullptr);
    // Stripped of its prefix, "xmlns:r" would match "r"; the lookup has to rule declarations out
    // first. They are skipped, not treated as the end of the list, so "id" behind them is still
    // found.
    char n_decl[8] = "xmlns:r", v_decl[4] = "urn", n_default[6] = "xmlns";
    node_attr_t declared{0, n_decl, v_decl, &a.head};
    node_attr_t default_ns{0, n_default, v_decl, &declared};
    EXPECT_EQ(kiv::get_local_attr_value("r", &default_ns), nullptr);
    EXPECT_EQ(kiv::get_local_attr_value("xmlns", &default_ns), nullptr);
    EXPECT_STREQ(kiv::get_local_attr_value("id", &default_ns), "rId3");
}

TEST(AttrLookup, SeveralNames) {
    attribute_list a;
    const char* names[] = {"r:id", nullptr, "missing", "val"};
    // The array is input and output: each name is overwritten by its value, or by null when
    // absent, and the result counts the values found. Refill the array before another call.
    EXPECT_EQ(kiv::get_attr_value(names, 4, &a.head), 2);
    EXPECT_STREQ(names[0], "rId3");
    EXPECT_EQ(names[1], nullptr);
    EXPECT_EQ(names[2], nullptr);
    EXPECT_STREQ(names[3], "8");

    const char* again[] = {"val", "r:id"};
    // Even with no attributes the names are replaced by null, so no name can be mistaken for a
    // value.
    EXPECT_EQ(kiv::get_attr_value(again, 2, nullptr), 0);
    EXPECT_EQ(again[0], nullptr);
    EXPECT_EQ(again[1], nullptr);
    EXPECT_EQ(kiv::get_attr_value(again, 0, &a.head), 0);
}

}  // namespace
