// Entries copied into the saved package as the input stored them: only
// when the stream ends where the central directory's compressed size does.
// An entry whose compressed size is one byte short of its stream, or runs
// 1, 16 or 62 bytes past it (a forged local header and text after the
// stream), loads and is saved as a whole stream of its content with nothing
// after it; a stored entry whose compressed size falls short of its size is
// refused by name. A sheet (read as XML), a picture and the theme (kept
// compressed), and a stored picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/include/errors.h"
#include "interface/kiv.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "zip_layout.h"

namespace {

using namespace package_test;

std::string zr_slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Loads the bytes and saves them to `copy`; the load's message, or
// "error: " and it when the load refuses the file.
std::string zr_load_and_save(const temp_dir_t& dir, const std::string& bytes, const std::string& copy) {
    const std::string path = dir.file("raw_input.xlsx");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    kiv::add_msg("");
    kiv_document* doc = load_document(path.c_str());
    const std::string message = run_msg();
    if (!doc) return "error: " + message;
    EXPECT_TRUE(doc_save(doc, copy.c_str())) << run_msg();
    doc_release(doc);
    return message;
}

// Prints what is wrong with each copy in the folder: an entry that fails its
// CRC, a deflate stream that does not end with the entry's bytes (cut, or
// with bytes after it), a stored entry of other sizes.
constexpr const char* zr_check_streams = R"(import glob, struct, sys, zipfile, zlib
for copy in sorted(glob.glob(sys.argv[1] + '/*_copy.xlsx')):
    with zipfile.ZipFile(copy) as z, open(copy, 'rb') as f:
        try:
            bad = z.testzip()
            if bad: print(copy, bad, 'fails its check')
        except Exception as e:
            print(copy, 'unreadable:', e)
        for i in z.infolist():
            f.seek(i.header_offset + 26)
            n, x = struct.unpack('<HH', f.read(4))
            f.seek(i.header_offset + 30 + n + x)
            data = f.read(i.compress_size)
            if i.compress_type == 0:
                if i.compress_size != i.file_size: print(copy, i.filename, 'stored sizes differ')
                continue
            d = zlib.decompressobj(-15)
            try:
                d.decompress(data)
            except zlib.error as e:
                print(copy, i.filename, 'does not inflate:', e)
                continue
            if not d.eof: print(copy, i.filename, 'stream is cut')
            if d.unused_data: print(copy, i.filename, len(d.unused_data), 'bytes after the stream')
)";

TEST(ZipRawCopy, CompressedSizesBesideTheStreamLoadAndSaveWholeStreams) {
    temp_dir_t dir;
    const std::string fixture = xlsx_fixture("lxw_pictures");
    const zip_layout::archive_t written = zip_layout::parse(zr_slurp(fixture));
    // 62 bytes after the stream: a forged local header and text.
    zip_layout::local_header_t forged_header;
    forged_header.method = 0;
    forged_header.name = "evil.xml";
    const std::string forged = forged_header.bytes() + "<evil>copied junk</evil>";
    ASSERT_EQ(forged.size(), 62u);

    // What the sound package saves, entry by entry; exact entries kept as
    // stored bytes are copied so.
    const std::string sound_copy = dir.file("sound_copy.xlsx");
    ASSERT_FALSE(zr_load_and_save(dir, zip_layout::build(written), sound_copy).starts_with("error: "));
    const entry_list expected = read_package(sound_copy);
    zip_layout::archive_t sound_saved = zip_layout::parse(zr_slurp(sound_copy));
    zip_layout::archive_t read = written;
    for (const char* kept : {"xl/media/image1.png", "xl/theme/theme1.xml"})
        EXPECT_EQ(sound_saved.entry(kept).data, read.entry(kept).data) << kept;

    struct target_t {
        const char* name;
        bool stored;
    };
    const target_t targets[] = {
        {"xl/worksheets/sheet1.xml", false},
        {"xl/media/image1.png", false},
        {"xl/theme/theme1.xml", false},
        {"xl/media/image1.png", true},
    };
    for (const target_t& t : targets) {
        for (const int delta : {-1, 1, 16, 62}) {
            const std::string label = std::string(t.name) + (t.stored ? " stored" : "") + ", compressed size " +
                                      (delta > 0 ? "+" : "") + std::to_string(delta);
            SCOPED_TRACE(label);
            zip_layout::archive_t archive = written;
            zip_layout::entry_t& entry = archive.entry(t.name);
            if (t.stored) {
                kiv::zip_archive zip;
                zip.open_zip_file(fixture);
                entry = zip_layout::make_entry(t.name, zip.read_entry(t.name), 0, false);
            }
            if (delta == 62) entry.data += forged;
            const uint32_t declared = zip_layout::get(entry.central, zip_layout::c_compressed, 4);
            zip_layout::put(entry.central, zip_layout::c_compressed, static_cast<uint32_t>(declared + delta), 4);

            const std::string copy = dir.file("case" + std::to_string(&t - targets) + "_" +
                                              std::to_string(delta + 1) + "_copy.xlsx");
            const std::string message = zr_load_and_save(dir, zip_layout::build(archive), copy);
            if (t.stored && delta < 0) {
                EXPECT_EQ(message, std::string("error: zip entry is damaged: ") + t.name +
                                       " holds 171 bytes where 172 are declared.");
                continue;
            }
            ASSERT_FALSE(message.starts_with("error: ")) << message;
            EXPECT_EQ(read_package(copy), expected);
            EXPECT_EQ(zr_slurp(copy).find("copied junk"), std::string::npos);
        }
    }
    const auto [status, output] = run_python(dir.file("streams.py"), zr_check_streams, dir.file(""));
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
}

}  // namespace
