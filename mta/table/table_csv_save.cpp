// Writing a cell table as CSV: UTF-8 with a byte-order mark, rows separated
// by line feeds, a comma after every cell of a written row.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/include/errors.h"
#include "mta/table/csv/csv_writer.h"
#include "mta/table/table.h"
#include "mta/table/table_runs.h"

namespace kiv {

std::string current_working_directory() {
    try {
        return std::filesystem::current_path().string();
    } catch (const std::filesystem::filesystem_error& e) {
        runtime_message::get().add_msg(e.what());
        return {};
    }
}

}  // namespace kiv

namespace kiv::mta {

namespace {

// The sheet name as one file-name component: separators and control
// characters become '_', so the file always lands in the given folder.
std::string file_name_component(std::string_view name) {
    std::string out;
    for (char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        out.push_back(ch == '/' || ch == '\\' || u < 0x20 ? '_' : ch);
    }
    if (out.empty() || out == "." || out == "..") out = "Sheet";
    return out;
}

void append_double(std::string& out, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    out.append(buf, r.ptr);
}

template <typename T>
void append_integer(std::string& out, T v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Whether a double shows as a date-time under its cell's style. The number
// format's code is looked up once per style id; a code without conditions
// picks its section by the value's sign alone, so its answer is kept per
// style id and sign.
class date_styles {
public:
    explicit date_styles(const Table& table) : styles_(table.get_style_manager()) {}

    bool is_date(unsigned short style_id, double value) {
        if (style_id >= codes_.size()) {
            codes_.resize(style_id + 1u);
            known_.resize((style_id + 1u) * 4, unknown);
        }
        entry_t& e = codes_[style_id];
        if (!e.looked_up) look_up__(style_id, e);
        if (e.code.empty()) return false;
        if (e.conditional) return styles_.is_datetime_format(e.code, value);
        const int sign = value > 0 ? 0 : value < 0 ? 1 : value == 0 ? 2 : 3;
        std::int8_t& known = known_[style_id * 4u + static_cast<unsigned>(sign)];
        if (known == unknown) known = styles_.is_datetime_format(e.code, value) ? 1 : 0;
        return known == 1;
    }

private:
    static constexpr std::int8_t unknown = -1;
    struct entry_t {
        bool looked_up = false;
        bool conditional = false;  // a section has a [<...], [>...] or [=...] condition
        std::string code;
    };

    void look_up__(unsigned short style_id, entry_t& e) const {
        const style_settings_t s = styles_.get_style_by_id(style_id);
        e.code = s.get_numfmt_code().empty() ? std::string(styles_.get_numfmt_code(s.get_numfmt_id()))
                                              : std::string(s.get_numfmt_code());
        for (std::size_t i = 0; i + 1 < e.code.size(); ++i) {
            const char next = e.code[i + 1];
            if (e.code[i] == '[' && (next == '<' || next == '>' || next == '=')) e.conditional = true;
        }
        e.looked_up = true;
    }

    const style_manager_t& styles_;
    std::vector<entry_t> codes_;
    std::vector<std::int8_t> known_;
};

template <typename Block, typename Data>
auto element(const Data* data, std::size_t i) {
    return *(Block::cbegin(*data) + static_cast<std::ptrdiff_t>(i));
}

// Writes the cells of the written columns row after row. Rows only grow,
// so each column keeps its place in its cell blocks and style runs.
class row_writer {
public:
    row_writer(const Table& table, int first_col, int last_col) : dates_(table) {
        for (int c = first_col; c <= last_col; ++c) {
            cursor_t cur;
            if (c <= table.columns().size()) {
                const Column& column = table.columns()[c];
                cur.column = &column;
                cur.block = column.cells().begin();
                cur.end = column.cells().end();
            }
            cursors_.push_back(cur);
        }
    }

    // Every written cell of the row, each followed by a comma.
    void append_row(std::string& out, int row) {
        const std::size_t pos = static_cast<std::size_t>(row - 1);
        for (cursor_t& cur : cursors_) {
            if (cur.column) append_cell__(out, cur, pos);
            out += ',';
        }
    }

private:
    struct cursor_t {
        const Column* column = nullptr;  // null: the column is not held
        cell_store_t::const_iterator block, end;
        std::size_t style_run = 0;
    };

    unsigned short style_id__(cursor_t& cur, std::size_t pos) const {
        const auto& runs = cur.column->styles().array().runs();
        const int key = static_cast<int>(pos);
        while (cur.style_run + 1 < runs.size() && runs[cur.style_run + 1].start <= key) ++cur.style_run;
        return runs[cur.style_run].value;
    }

    void append_number__(std::string& out, unsigned short style_id, double value) {
        if (dates_.is_date(style_id, value)) {
            out += datetime_base_t<1900, true>(value).to_utc_string();
        } else {
            append_double(out, value);
        }
    }

    void append_cell__(std::string& out, cursor_t& cur, std::size_t pos) {
        while (cur.block != cur.end && cur.block->position + cur.block->size <= pos) ++cur.block;
        if (cur.block == cur.end) return;
        const auto* data = cur.block->data;
        const std::size_t i = pos - cur.block->position;
        switch (cur.block->type) {
            case mdds::mtv::element_type_int32:
                append_integer(out, static_cast<int>(element<mdds::mtv::int32_element_block>(data, i)));
                break;
            case mdds::mtv::element_type_int64:
                append_integer(out, static_cast<long long>(element<mdds::mtv::int64_element_block>(data, i)));
                break;
            case mdds::mtv::element_type_double:
                append_number__(out, style_id__(cur, pos), element<mdds::mtv::double_element_block>(data, i));
                break;
            case element_type_string_index:
                csv::append_csv_field(out, Table::m_shared_strings.get_string(element<string_index_block>(data, i).index));
                break;
            case mdds::mtv::element_type_boolean:
                out += element<mdds::mtv::boolean_element_block>(data, i) ? "true" : "false";
                break;
            case element_type_error:
                out += error_value_text(
                    static_cast<int>(get_error_value_enum_value(element<error_block>(data, i).code)));
                break;
            case element_type_formula:
                append_formula__(out, cur, pos, element<formula::formula_block>(data, i));
                break;
            default:
                break;
        }
    }

    // A formula writes its cached result.
    void append_formula__(std::string& out, cursor_t& cur, std::size_t pos, const formula::formula_cell* f) {
        if (!f || !f->get_formula_value()) return;
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, double>) {
                    append_number__(out, style_id__(cur, pos), v);
                } else if constexpr (std::is_same_v<V, std::string>) {
                    csv::append_csv_field(out, v);
                } else if constexpr (std::is_same_v<V, bool>) {
                    out += v ? "true" : "false";
                } else if constexpr (std::is_same_v<V, datetime_base_t<1900, true>>) {
                    out += v.to_utc_string();
                } else if constexpr (requires { v.get_err_value(); }) {
                    out += error_value_text(static_cast<int>(v.get_err_value()));
                }
            },
            *f->get_formula_value());
    }

    date_styles dates_;
    std::vector<cursor_t> cursors_;
};

}  // namespace

bool Table::save_to_csv__(std::string_view path, std::string& opened) const {
    std::filesystem::path file;
    if (path.empty()) {
        const std::string dir = current_working_directory();
        if (dir.empty()) {
            add_msg("Failed to retrieve the current working directory.");
            return false;
        }
        file = std::filesystem::path(dir) / (file_name_component(name_) + ".csv");
    } else {
        file = std::filesystem::path(std::string(path));
    }
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    if (!stream) {
        add_msg("Failed to open file.");
        return false;
    }
    opened = file.string();
    std::string out = "\xEF\xBB\xBF";
    table_row_set rows;
    rows(*this);
    const auto& runs = rows.runs();
    const int first_col = std::min(first_data_col(), last_data_col(0, 0));
    const int last_col = std::max(first_data_col(), last_data_col(0, 0));
    int current_row = 1;
    int previous_last = 0;
    bool written = false;
    row_writer writer(*this, std::max(first_col, 1), last_col);
    for (auto it = runs.begin(); it != runs.end() && first_col > 0; ++it) {
        if (!it->value.cells) continue;
        const int s = it->start, e = runs.run_end(it);
        if (written) {
            for (int r = previous_last + 1; r < s; ++r) {
                out += '\n';
                if (last_col >= 2) out.append(static_cast<std::size_t>(last_col - 1), ',');
                current_row = r;
            }
        }
        for (int r = s; r <= e; ++r) {
            if (r != current_row) {
                out += '\n';
                current_row = r;
            }
            writer.append_row(out, r);
            if (out.size() >= (1u << 20)) {
                stream.write(out.data(), static_cast<std::streamsize>(out.size()));
                out.clear();
            }
        }
        previous_last = e;
        written = true;
    }
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
    stream.close();
    if (!stream) {
        std::string msg = "Failed to write file: " + file.string();
        runtime_message::get().add_msg(msg);
        return false;
    }
    return true;
}

bool Table::save_to_csv(std::string_view path, const csv::csv_policy_t* /*policy*/) const {
    std::string opened;
    try {
        return save_to_csv__(path, opened);
    } catch (const std::exception& e) {
        // A save that fails half-way leaves no truncated file behind.
        std::error_code ec;
        if (!opened.empty() && std::filesystem::is_regular_file(opened, ec)) std::filesystem::remove(opened, ec);
        add_msg(e.what());
        return false;
    }
}

}  // namespace kiv::mta
