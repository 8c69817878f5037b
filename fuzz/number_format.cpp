// Fuzzes the number-format code parser and the number-format table with arbitrary
// bytes as a code: each code must parse, or be refused with one of the parser's two
// messages, and the table must agree with the parser.
#include "number_format/num_fmt.h"
#include "number_format/number_format.h"

#include "common/include/errors.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_number_format: %s\n", what);
    std::abort();
}

bool known_message(const char* m) {
    return std::strcmp(m, "Invalid character in format code.") == 0 || std::strcmp(m, "parsing error.") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view code(reinterpret_cast<const char*>(data), size);
    bool valid = false;
    try {
        kiv::numfmt::number_format_t f(code);
        valid = f.is_valid();
        if (f.sections().size() > 4) fail("more than four sections kept");
        for (const auto& s : f.sections()) {
            if (!s || !s->rule) fail("section without rule");
        }
        for (double v : {-1.5, 0.0, 7.0, 1e300}) (void)f.get_format_type(v);
    } catch (const kiv::numfmt::numfmt_error& e) {
        if (!known_message(e.what())) fail("unexpected numfmt_error message");
        return 0;
    }

    kiv::mta::num_fmt_t table;
    const int builtin = kiv::mta::num_fmt_t::get_builtin_numfmt_id(code);
    const int id = table.add(code);
    if (builtin >= 0) {
        if (id != builtin || table.size() != 0) fail("built-in code registered");
    } else if (valid) {
        if (id != kiv::mta::num_fmt_t::first_custom_id || table.get(id) != code || table.get(code) != id) {
            fail("valid code not registered");
        }
        for (double v : {-2.0, 0.0, 3.0}) (void)table.is_datetime(code, v);
        table.erase(id);
        if (table.size() != 0 || table.get(code) != -1) fail("erase left the code");
    } else if (id != -1 || table.size() != 0) {
        fail("invalid code registered");
    }
    return 0;
}
