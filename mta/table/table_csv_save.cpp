// Writing a cell table as CSV: UTF-8 with a byte-order mark, rows separated
// by line feeds, a comma after every cell of a written row.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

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

bool is_date(const Table& table, unsigned short style_id, double value) {
    const auto& styles = table.get_style_manager();
    const style_settings_t s = styles.get_style_by_id(style_id);
    return s.get_numfmt_code().empty() ? styles.is_datetime_format(static_cast<uint16_t>(s.get_numfmt_id()), value)
                                       : styles.is_datetime_format(s.get_numfmt_code(), value);
}

void append_number(std::string& out, const Table& table, unsigned short style_id, double value) {
    if (is_date(table, style_id, value)) {
        out += datetime_base_t<1900, true>(value).to_utc_string();
    } else {
        append_double(out, value);
    }
}

// The text of one cell; a formula writes its cached result.
void append_cell(std::string& out, const Table& table, int row, int col) {
    const cell_t cell(table, row, col);
    if (!cell.value()) return;
    const auto& value = *cell.value();
    switch (cell.kind()) {
        case 1: append_integer(out, std::get<int>(value)); break;
        case 2: append_integer(out, std::get<long long>(value)); break;
        case 3: append_number(out, table, cell.style_id(), std::get<double>(value)); break;
        case 4:
        case 5: csv::append_csv_field(out, cell.get_text()); break;
        case 6: out += std::get<bool>(value) ? "true" : "false"; break;
        case 9: out += error_value_text(static_cast<int>(std::get<error_value_enum>(value))); break;
        case 8: {
            const auto* f = cell.formula();
            if (!f || !f->get_formula_value()) break;
            std::visit(
                [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, double>) {
                        append_number(out, table, cell.style_id(), v);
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
            break;
        }
        default: break;
    }
}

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
            for (int c = first_col; c <= last_col; ++c) {
                append_cell(out, *this, r, c);
                out += ',';
            }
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
