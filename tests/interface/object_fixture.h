// A blank document's workbook for the tests of the workbook, style and
// rich-text objects, released after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/include/errors.h"
#include "interface/kiv.h"

namespace interface_test {

class workbook_test : public ::testing::Test {
protected:
    void SetUp() override {
        doc_ = create_document();
        ASSERT_NE(doc_, nullptr);
        wb_ = doc_->get_workbook();
        kiv::add_msg("");
    }
    void TearDown() override { doc_->release(); }

    // The workbook with one worksheet, as most style operations need.
    kiv::iWorkbook* with_sheet() {
        EXPECT_NE(wb_->add_worksheet("Sheet1"), nullptr);
        kiv::add_msg("");
        return wb_;
    }

    kiv::iDocument* doc_ = nullptr;
    kiv::iWorkbook* wb_ = nullptr;
};

// The calling thread's last message.
inline std::string last() { return run_msg(); }

// The message of an enumeration argument outside its values.
inline std::string enum_refusal(const char* parameter, const char* name) {
    return std::string(parameter) + ": Invalid parameter value. Please refer to enum " + name + " in enum.h";
}

}  // namespace interface_test
