// Packages whose zip entries' local headers disagree with the central
// directory (another compressed size, size, CRC, method, name or data
// descriptor) load as the central directory gives each entry, with a
// message naming it, and save the very copy the sound package saves, so
// other readers open it; only an entry that does not inflate or fails its
// CRC refuses the file, the message naming it. Every entry of a package a
// spreadsheet writer made and of one LibreOffice made (data descriptors),
// each with one change in turn, and the first package's sheet, kept part
// and picture with every entry stored: parts read as XML, parts kept as
// compressed bytes, pictures read whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/ziputil.h"
#include "interface/kiv.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "zip_layout.h"

namespace {

using namespace package_test;

std::string zh_slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void zh_spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The bytes of the library's save of the package, or "error: " and the
// message of a failed load; `message` is the load's message.
std::string zh_load_and_save(const temp_dir_t& dir, const std::string& bytes, std::string& message) {
    const std::string path = dir.file("headers.xlsx");
    zh_spit(path, bytes);
    kiv::add_msg("");
    kiv_document* doc = load_document(path.c_str());
    message = run_msg();
    if (!doc) return "error: " + message;
    const std::string saved = dir.file("headers_saved.xlsx");
    EXPECT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    doc_release(doc);
    return zh_slurp(saved);
}

// The package with every entry stored as it is written (with or without a
// data descriptor).
zip_layout::archive_t zh_stored(const std::string& path, zip_layout::archive_t archive) {
    kiv::zip_archive zip;
    zip.open_zip_file(path);
    for (zip_layout::entry_t& e : archive.entries) {
        const std::string name = e.name();
        e = zip_layout::make_entry(name, zip.read_entry(name), 0, (e.local.flags & 8) != 0);
    }
    return archive;
}

struct zh_change_t {
    const char* what;
    std::function<void(zip_layout::entry_t&)> change;
    // The fields the message names for an entry with or without a data descriptor.
    const char* differs;
    const char* with_descriptor;
};

uint32_t central(const zip_layout::entry_t& e, size_t field) { return zip_layout::get(e.central, field, 4); }

const zh_change_t zh_changes[] = {
    {"compressed size one more", [](auto& e) { e.local.compressed = central(e, zip_layout::c_compressed) + 1; },
     "compressed size", "compressed size"},
    {"size one more", [](auto& e) { e.local.size = central(e, zip_layout::c_size) + 1; }, "size", "size"},
    {"CRC", [](auto& e) { e.local.crc = central(e, zip_layout::c_crc) ^ 0x5a5a5a5au; }, "CRC", "CRC"},
    {"method", [](auto& e) { e.local.method = e.local.method ? 0 : 8; }, "method", "method"},
    {"name one longer", [](auto& e) { e.local.name += "x"; }, "name", "name"},
    {"data descriptor bit", [](auto& e) { e.local.flags ^= 8; }, nullptr, "CRC, compressed size and size"},
};

TEST(ZipHeaders, EntriesWhoseLocalHeaderDisagreesLoadByTheCentralDirectory) {
    temp_dir_t dir;
    struct variant_t {
        const char* fixture;
        bool stored;
        std::vector<std::string> only;  // the entries changed; none: every entry
    };
    const variant_t variants[] = {
        {"lxw_pictures", false, {}},
        {"lo_sheet_parts", false, {}},
        {"lxw_pictures", true, {"xl/worksheets/sheet1.xml", "docProps/core.xml", "xl/media/image1.png"}},
    };
    size_t turn = 0;  // each change in turn, over the entries of every variant
    for (const variant_t& v : variants) {
        const std::string path = xlsx_fixture(v.fixture);
        const zip_layout::archive_t written = zip_layout::parse(zh_slurp(path));
        const zip_layout::archive_t sound = v.stored ? zh_stored(path, written) : written;
        std::string message;
        const std::string expected = zh_load_and_save(dir, zip_layout::build(sound), message);
        ASSERT_FALSE(expected.starts_with("error: ")) << v.fixture << ": " << expected;
        EXPECT_EQ(message.find("The local header"), std::string::npos) << message;
        if (!v.stored) zh_spit(dir.file(std::string(v.fixture) + "_copy.xlsx"), expected);
        for (size_t i = 0; i < sound.entries.size(); ++i) {
            zip_layout::archive_t archive = sound;
            zip_layout::entry_t& entry = archive.entries[i];
            const std::string name = entry.name();
            if (!v.only.empty() && std::find(v.only.begin(), v.only.end(), name) == v.only.end()) continue;
            const zh_change_t& c = zh_changes[turn++ % std::size(zh_changes)];
            SCOPED_TRACE(std::string(v.fixture) + (v.stored ? " stored" : "") + ": " + name + ", " + c.what);
            const char* differs = entry.local.flags & 8 ? c.with_descriptor : c.differs;
            c.change(entry);
            const std::string saved = zh_load_and_save(dir, zip_layout::build(archive), message);
            EXPECT_TRUE(saved == expected) << saved.substr(0, 300);
            const std::string told =
                "The local header of the zip entry " + name + " disagrees with the central directory in its ";
            if (differs)
                EXPECT_NE(message.find(told + differs + ";"), std::string::npos) << message;
            else
                EXPECT_EQ(message.find(told), std::string::npos) << message;
        }
    }
    // The copies are ones other readers take.
    if (have_openpyxl()) {
        const auto [status, output] = run_python(dir.file("open.py"),
                                                 "import glob, sys, warnings, openpyxl\n"
                                                 "warnings.simplefilter('ignore')\n"
                                                 "for copy in sorted(glob.glob(sys.argv[1] + '/*_copy.xlsx')):\n"
                                                 "    print(openpyxl.load_workbook(copy).sheetnames)\n",
                                                 dir.file(""));
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "['Parts', 'Split view']\n['Pictures']\n");
    }
}

// An entry that does not inflate or fails its CRC refuses the file, the
// message naming it, whether its local header agrees or not: a part read as
// XML, one kept as compressed bytes and a picture read whole.
TEST(ZipHeaders, EntriesThatDoNotInflateOrFailTheirCrcRefuseTheFileByName) {
    temp_dir_t dir;
    const zip_layout::archive_t sound = zip_layout::parse(zh_slurp(xlsx_fixture("lxw_pictures")));
    const std::function<void(zip_layout::entry_t&)> damages[] = {
        [](zip_layout::entry_t& e) {
            e.local.crc ^= 1;
            zip_layout::put(e.central, zip_layout::c_crc, e.local.crc, 4);
        },
        [](zip_layout::entry_t& e) { e.data[0] = '\xFF'; },
    };
    for (const char* name : {"xl/worksheets/sheet1.xml", "docProps/core.xml", "xl/media/image1.png"}) {
        for (size_t d = 0; d < std::size(damages); ++d) {
            for (const bool disagree : {false, true}) {
                SCOPED_TRACE(std::string(name) + (d ? ", no deflate stream" : ", CRC") +
                             (disagree ? ", local header disagreeing" : ""));
                zip_layout::archive_t archive = sound;
                zip_layout::entry_t& entry = archive.entry(name);
                damages[d](entry);
                if (disagree) entry.local.compressed += 1;
                std::string message;
                const std::string saved = zh_load_and_save(dir, zip_layout::build(archive), message);
                EXPECT_TRUE(saved.starts_with("error: ")) << message;
                EXPECT_NE(message.find(name), std::string::npos) << message;
            }
        }
    }
}

// Central records that name one local header read its bytes once: the
// first listed keeps them and the others are left out, with one message
// naming the first of them; a stream that does not end, padded past its
// content with a megabyte of empty stored blocks whichever header claims
// them, is kept as its content. The copy holds the one item, whole, and
// passes python's zip check.
TEST(ZipHeaders, EntriesNamingOneLocalHeaderAreLeftOutAndAPaddedStreamKeepsItsContent) {
    temp_dir_t dir;
    constexpr int items = 40;
    std::vector<std::string> item_rels{rel("rId1", R("worksheet"), "worksheets/sheet1.xml")};
    for (int k = 1; k <= items; ++k)
        item_rels.push_back(rel("rId" + std::to_string(k + 1), R("customXml"),
                                "../customXml/item" + std::to_string(k) + ".xml"));
    const std::string small = "<d xmlns=\"urn:d\">0123456789abcd</d>";
    std::string large = "<d xmlns=\"urn:d\">";
    for (int i = 0; i < 20000; ++i) large += std::to_string(i * 7919 % 10007) + " ";
    large += "</d>";
    std::string padding;
    for (int i = 0; i < (1 << 20) / 5; ++i) padding += std::string("\0\0\0\xFF\xFF", 5);
    enum class kind_t { central_claims, local_claims, stream_ends };
    for (const kind_t kind : {kind_t::central_claims, kind_t::local_claims, kind_t::stream_ends}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string& content = kind == kind_t::stream_ends ? large : small;
        const std::string path = dir.file("items.xlsx");
        write_package(path, minimal_package({{"xl/_rels/workbook.xml.rels", rels(item_rels)},
                                             {"customXml/item1.xml", content}}));
        zip_layout::archive_t archive = zip_layout::parse(zh_slurp(path));
        uint32_t header_at = 0;
        for (const zip_layout::entry_t& e : archive.entries) {
            if (e.name() == "customXml/item1.xml") break;
            header_at += static_cast<uint32_t>(e.local.bytes().size() + e.data.size() + e.descriptor.size());
        }
        zip_layout::entry_t& item = archive.entry("customXml/item1.xml");
        if (kind != kind_t::stream_ends) {
            const std::string flushed = zip_layout::deflated(content, Z_DEFAULT_COMPRESSION, Z_SYNC_FLUSH);
            item.data = flushed + padding;
            item.local.compressed = static_cast<uint32_t>(item.data.size());
            zip_layout::put(item.central, zip_layout::c_compressed,
                            static_cast<uint32_t>(kind == kind_t::central_claims ? item.data.size() : flushed.size()), 4);
        }
        std::vector<std::string> records;
        for (int k = 2; k <= items; ++k)
            records.push_back(zip_layout::record_named(item, "customXml/item" + std::to_string(k) + ".xml", header_at));
        std::string message;
        const std::string saved =
            zh_load_and_save(dir, zip_layout::with_records(zip_layout::build(archive), records), message);
        ASSERT_FALSE(saved.starts_with("error: ")) << message;
        EXPECT_TRUE(message.starts_with(
            "The zip entry customXml/item2.xml names the local header of the entry customXml/item1.xml, which the "
            "central directory lists before it (and 38 more entries name a local header an entry listed before "
            "holds); they are left out."))
            << message;
        const std::string copy = dir.file("items_copy.xlsx");
        zh_spit(copy, saved);
        std::vector<std::string> kept;
        for (const auto& [name, data] : read_package(copy))
            if (name.starts_with("customXml/") || name.starts_with("customXML/")) {
                kept.push_back(name);
                EXPECT_TRUE(data == content) << name;
            }
        EXPECT_EQ(kept.size(), 1u);
        const auto [status, output] = run_python(dir.file("check.py"),
                                                 "import sys, zipfile\n"
                                                 "print(zipfile.ZipFile(sys.argv[1]).testzip())\n",
                                                 copy);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "None\n");
    }
}

}  // namespace
