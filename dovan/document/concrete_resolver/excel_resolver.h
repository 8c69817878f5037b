// The loader and saver of xlsx packages.
#pragma once

#include "dovan/document/archive_resolver.h"

namespace kiv {

class xml_document_t;

class excel_resolver : public archive_resolver {
public:
    // parser_flags: the XML parser's option flags (0x301 to load, 0 to save).
    excel_resolver(xml_document_t& document, int parser_flags);
    ~excel_resolver() override;

    // Not available yet: throws dovan_error.
    void load(const char* path, bool resume) override;
    // Not available yet: throws dovan_error.
    void save(const char* path) override;

    int get_parser_flags() const { return parser_flags_; }

private:
    xml_document_t& document_;
    int parser_flags_;
};

}  // namespace kiv
