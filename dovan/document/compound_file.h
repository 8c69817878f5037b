// Recognises an OLE compound file (the container of xls workbooks and of
// encrypted xlsx packages) by its header, and an encrypted package by the
// EncryptedPackage stream its directory names; nothing else of it is read.
#pragma once

#include <string>

namespace kiv {

enum class compound_file_kind_t {
    none,               // not a compound file (or not readable)
    compound,           // a compound file without an EncryptedPackage stream
    encrypted_package,  // a compound file whose directory names EncryptedPackage
};

compound_file_kind_t compound_file_kind(const std::string& path);

}  // namespace kiv
