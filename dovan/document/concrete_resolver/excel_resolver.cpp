#include "dovan/document/concrete_resolver/excel_resolver.h"

#include "common/include/errors.h"

namespace kiv {

excel_resolver::excel_resolver(xml_document_t& document, int parser_flags)
    : document_(document), parser_flags_(parser_flags) {}

excel_resolver::~excel_resolver() = default;

void excel_resolver::load(const char*, bool) {
    throw dovan_error("Loading xlsx packages is not available in this build.");
}

void excel_resolver::save(const char*) {
    throw dovan_error("Saving xlsx packages is not available in this build.");
}

}  // namespace kiv
