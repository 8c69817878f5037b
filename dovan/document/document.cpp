#include "dovan/document/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "common/include/errors.h"
#include "common/source/ziputil.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/compound_file.h"
#include "dovan/document/concrete_resolver/excel_resolver.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"

namespace kiv {

namespace {

// Parser flags of a load: no text-data nodes, check namespace prefixes and end tags.
constexpr int load_parser_flags = 0x301;
constexpr int save_parser_flags = 0;

// Sets the document's current format back to none when a load or save ends,
// also by an exception.
class format_reset_t {
public:
    explicit format_reset_t(xml_document_t& document) : document_(document) {}
    ~format_reset_t() { document_.set_current_file_format(file_format_enum::none); }
    format_reset_t(const format_reset_t&) = delete;
    format_reset_t& operator=(const format_reset_t&) = delete;

private:
    xml_document_t& document_;
};

// Why a regular file is no xlsx package, from its size, its first bytes and
// the entries its archive lists (`failure`: the archive's message when it
// could not be opened or listed whole); empty for other files, whose
// reading might block (a FIFO), and when nothing more is known.
std::string no_package_reason(const std::string& path, const zip_archive& archive,
                              const std::optional<std::string>& failure) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    if (st.st_size == 0) return "the file is empty";
    if (failure) {
        char head[2] = {};
        std::ifstream(path, std::ios::binary).read(head, sizeof head);
        if (head[0] != 'P' || head[1] != 'K') return "the file is not a zip archive, as an xlsx package is";
        // A limit the archive passes says so; other failures only name the file.
        if (failure->rfind("Can not open file: ", 0) != 0) return *failure;
        return "the file begins as a zip archive but cannot be read as one: it may be damaged or cut short";
    }
    if (archive.contains("content.xml"))
        return "the zip archive holds no [Content_Types].xml; it holds content.xml, as an OpenDocument file does";
    for (const zip_archive::entry_t& entry : archive.entries()) {
        std::string name = entry.name;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name.ends_with("workbook.xml") || name.ends_with("workbook.bin"))
            return "the zip archive holds no [Content_Types].xml";
    }
    return "the zip archive holds no [Content_Types].xml and no workbook part";
}

}  // namespace

xml_document_t::xml_document_t() = default;

xml_document_t::~xml_document_t() = default;

bool xml_document_t::create_blank_document() {
    xml_part_t* workbook_part = create_main_part(part_container::m_main_part_rels_type);
    auto* workbook = static_cast<workbook_t*>(workbook_part->get_component());

    xml_part_t* styles = workbook_part->create_child_part(relationship_type::styles, nullptr);
    workbook->set_workbook_styles__(static_cast<workbook_style_t*>(styles->get_component()));

    xml_part_t* strings = workbook_part->create_child_part(relationship_type::shared_strings, nullptr);
    workbook->set_shared_string_table__(static_cast<shared_string_table_t*>(strings->get_component()));
    return true;
}

xml_part_t* xml_document_t::create_main_part(const char* relationship_type) {
    xml_part_t* part = root_.create_part(nullptr, relationship_type ? relationship_type : "", nullptr, true);
    if (part->get_type_id() == part_type::workbook) {
        workbook_part_ = part;
        if (auto* workbook = static_cast<workbook_t*>(part->get_component())) workbook->set_document(this);
    }
    return part;
}

workbook_t* xml_document_t::get_workbook() {
    return workbook_part_ ? static_cast<workbook_t*>(workbook_part_->get_component()) : nullptr;
}

const workbook_t* xml_document_t::get_workbook() const {
    return workbook_part_ ? static_cast<const workbook_t*>(workbook_part_->get_component()) : nullptr;
}

xml::sxml::status_t xml_document_t::assign_node_for_relationships(const xml::sxml::xml_node_t* node) {
    return root_.assign_node_for_relationships(node);
}

file_format_enum xml_document_t::get_file_format__(const char* path) {
    if (!path) return current_format_;
    path_ = path;
    format_reason_.clear();

    zip_archive archive;
    std::optional<std::string> failure;
    try {
        archive.open_zip_file(path_);
    } catch (const archive_error& e) {
        // Detection goes on with the entries listed before the failure.
        failure = e.what();
    }
    file_format_enum format = file_format_enum::none;
    // Part names ignore letter case.
    if (archive.contains("[Content_Types].xml") || !archive.find_part("[Content_Types].xml").empty())
        format = file_format_enum::xlsx;
    else if (archive.contains("content.xml"))
        format = file_format_enum::content;
    if (format != file_format_enum::xlsx) format_reason_ = no_package_reason(path_, archive, failure);
    try {
        archive.close_zip_file();
    } catch (const archive_error&) {
        // Nothing was read that closing could spoil.
    }
    return format;
}

std::unique_ptr<archive_resolver> xml_document_t::get_archive_resolver__(file_format_enum format) {
    // An OLE compound file is named for what it is, also when a zip lies
    // inside it (an xls workbook holding an embedded package).
    switch (compound_file_kind(path_)) {
    case compound_file_kind_t::encrypted_package:
        throw archive_error("The file " + path_ +
                            " is an encrypted (password-protected) package, which the library does not open: "
                            "remove its password in the program that made it and save it again.");
    case compound_file_kind_t::compound:
        throw archive_error("The file " + path_ + " is an OLE compound file (such as an xls workbook), not an xlsx package.");
    case compound_file_kind_t::none:
        break;
    }
    if (format == file_format_enum::xlsx) return std::make_unique<excel_resolver>(*this, load_parser_flags);
    // A file that is missing, unreadable or a folder says why.
    std::string message = "Unrecognized file type: " + path_;
    struct stat st {};
    int error_number = 0;
    if (::stat(path_.c_str(), &st) != 0) {
        error_number = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error_number = EISDIR;
    } else if (::access(path_.c_str(), R_OK) != 0) {
        error_number = errno;
    }
    if (error_number != 0)
        message += " (" + std::generic_category().message(error_number) + ")";
    else if (!format_reason_.empty())
        message += " (" + format_reason_ + ")";
    throw archive_error(message);
}

void xml_document_t::load(const char* path, bool resume) {
    // Each part with a fault leaves a message: the load ends telling them all.
    message_gathering gathering;
    std::unique_ptr<archive_resolver> loader = get_archive_resolver__(get_file_format__(path));
    format_reset_t reset(*this);
    loader->load(path, resume);
    if (!workbook_part_) throw loading_error("Missing main part in file.");
    // A defined name that cannot be applied leaves its message and the load
    // goes on; every other failure of the step throws and fails the load.
    if (workbook_t* workbook = get_workbook()) workbook->after_loading__();
    gathering.tell();
}

void xml_document_t::save(const char* path, file_format_enum format) {
    if (format != file_format_enum::xlsx)
        throw dovan_error("Cannot save in file format " + std::to_string(static_cast<int>(format)) +
                          ": only xlsx packages are written.");
    if (!workbook_part_) throw dovan_error("There is no workbook to save.");
    current_format_ = file_format_enum::xlsx;
    format_reset_t reset(*this);
    // Comments made in memory (or read without their drawing) get their
    // parts before the package is written.
    if (const workbook_t* workbook = get_workbook())
        for (const Sheet& sheet : workbook->get_sheets())
            if (sheet.worksheet)
                for (const auto& [rid, table] : sheet.worksheet->get_worktables()) table->prepare_comment_parts__();
    auto saver = std::make_unique<excel_resolver>(*this, save_parser_flags);
    saver->save(path);
}

std::string_view xml_document_t::get_worksheet_name(int table_id) const {
    const workbook_t* workbook = get_workbook();
    if (!workbook) return {};
    const int position = workbook->get_worksheet_sn__(table_id);
    if (position < 0) return {};
    const worksheet_t* worksheet = workbook->get_worksheet(static_cast<size_t>(position));
    return worksheet ? worksheet->get_name() : std::string_view{};
}

bool xml_document_t::load_csv(std::string_view path, const mta::csv::csv_policy_t* policy) {
    if (!create_blank_document()) return false;
    worksheet_t* worksheet = get_workbook()->add_worksheet("", std::numeric_limits<size_t>::max());
    if (!worksheet) return false;
    worktable_t* table = worksheet->add_worktable(Rect<long long>{});
    if (!table) return false;
    return table->load_csv(path, policy);
}

bool xml_document_t::save_to_csv(std::string_view path, const mta::csv::csv_policy_t* policy) const {
    const workbook_t* workbook = get_workbook();
    const worksheet_t* worksheet = nullptr;
    if (workbook) {
        const int active = workbook->get_active_sheet_id();
        if (active >= 0) worksheet = workbook->get_worksheet(static_cast<size_t>(active));
    }
    const worktable_t* table = worksheet ? worksheet->get_active_worktable() : nullptr;
    if (!table) {
        add_msg("The type of the current active sheet is not \"worksheet\".");
        return false;
    }
    return table->save_to_csv(path, policy);
}

}  // namespace kiv

