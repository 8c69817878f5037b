// The base of every part writer.
#pragma once

namespace kiv {

namespace xml {
class xml_writer;
}

// Writes one part's XML through the part's XML writer during a save. Made by
// the part's create_output_resolver and owned by the part.
class output_handler {
public:
    virtual ~output_handler() = default;
    // Writes the whole part.
    virtual void output() const = 0;
    // Writes Relationship elements for targets outside the package into the
    // part's relationship file; nothing here.
    virtual void write_ext_target_rels(xml::xml_writer&) const {}
};

}  // namespace kiv
