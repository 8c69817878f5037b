// Part classes whose content type and extension depend on a kind number:
// custom XML data, thumbnails and custom properties.
#pragma once

#include "dovan/parts/part.h"

namespace kiv {

class custom_xml_part_t : public xml_part_t {
public:
    // Kinds 0 to 2 are XML data, 3 ink markup.
    enum custom_xml_part_type_enum : int { xml_data_0 = 0, xml_data_1 = 1, xml_data_2 = 2, ink = 3 };

    explicit custom_xml_part_t(xml_part_t* parent);
    ~custom_xml_part_t() override;

    // "application/xml" for 0 to 2, "application/inkml+xml" for 3; null otherwise.
    static const char* get_content_type_by_type(custom_xml_part_type_enum type);
    // ".xml" for every kind.
    static const char* get_file_extension_by_type(custom_xml_part_type_enum type);
    const char* get_content_type_by_id(int id) const override;
    // ".xml" for 0 to 3; null otherwise.
    const char* get_file_extension_by_id(int id) const override;
};

class thumbnail_part_t : public xml_part_t {
public:
    enum thumbnail_part_type_enum : int { thumbnail_0 = 0, thumbnail_1 = 1, thumbnail_2 = 2 };

    explicit thumbnail_part_t(xml_part_t* parent);
    ~thumbnail_part_t() override;

    thumbnail_part_type_enum get_thumbnail_type() const { return thumbnail_type_; }
    void set_thumbnail_type(thumbnail_part_type_enum type) { thumbnail_type_ = type; }

    // "application/xml" for 0 to 2; null otherwise.
    static const char* get_content_type_by_type(int type);
    // ".xml" for 0 to 2; null otherwise.
    static const char* get_file_extension_by_type(int type);
    const char* get_content_type_by_id(int id) const override;
    const char* get_file_extension_by_id(int id) const override;

private:
    thumbnail_part_type_enum thumbnail_type_ = thumbnail_0;
};

class custom_property_part_t : public xml_part_t {
public:
    enum Enum_CustomPropertyPartType : int { spreadsheet = 0, xml = 1 };

    explicit custom_property_part_t(xml_part_t* parent);
    ~custom_property_part_t() override;

    // The spreadsheet custom-property content type for 0, "application/xml" for 1; null otherwise.
    static const char* get_content_type_by_type(Enum_CustomPropertyPartType type);
    // ".xml" for every kind.
    static const char* get_file_extension_by_type(Enum_CustomPropertyPartType type);
    const char* get_content_type_by_id(int id) const override;
    // ".xml" for 0 and 1; null otherwise.
    const char* get_file_extension_by_id(int id) const override;
};

}  // namespace kiv
