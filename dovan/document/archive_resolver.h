// The loader and saver of one package format.
#pragma once

namespace kiv {

// Made by a document for one load or one save and destroyed after it.
class archive_resolver {
public:
    virtual ~archive_resolver() = default;
    // Fills the document from the package at path; throws on failure.
    virtual void load(const char* path, bool resume) = 0;
    // Writes the document as a package at path; throws on failure.
    virtual void save(const char* path) = 0;
};

}  // namespace kiv
