// The error boundary of the interface objects: what an operation throws
// becomes the last message and the operation's failure value.
#pragma once

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

#include "common/include/errors.h"

namespace kiv::interface_detail {

// The refusal of a text that is not UTF-8.
inline constexpr const char* not_valid_utf8 = "The text is not valid UTF-8.";

// The refusal of NaN or an infinity as a number, a size or a margin: no other
// program reads them.
inline constexpr const char* not_finite = "The number is not finite (NaN or infinity).";

// The refusals of a null workbook or worksheet handle.
inline constexpr const char* null_workbook = "The workbook handle is null.";
inline constexpr const char* null_worksheet = "The worksheet handle is null.";

// True, with not_valid_utf8 left as the message, when `text` is not null and
// is not valid UTF-8; false (nothing left) otherwise.
bool invalid_utf8(const char* text) noexcept;

// The text an exception leaves as the message: its own, but for a plain
// std::bad_alloc, whose text ("std::bad_alloc") does not say that memory
// ran out.
inline const char* exception_text(const std::exception& e) noexcept {
    if (dynamic_cast<const std::bad_alloc*>(&e) && std::strcmp(e.what(), std::bad_alloc().what()) == 0)
        return "Out of memory: the system gave no room for what the call needed.";
    return e.what();
}

// Runs `body`; an exception leaves its text (or "Unknown error occurred.")
// and gives `failure`.
template <class R, class F>
R guard(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        add_msg(exception_text(e));
    } catch (...) {
        add_msg("Unknown error occurred.");
    }
    return failure;
}

// The same for an operation without a result.
template <class F>
void guard_void(F&& body) noexcept {
    guard(0, [&] {
        body();
        return 0;
    });
}

// A 0-based position (of a sheet, a run of rich text) as the model counts
// it: widened with its sign, so a negative one lies past the end.
inline std::size_t widen(int position) noexcept {
    return static_cast<std::size_t>(static_cast<long long>(position));
}

// Refuses a null handle of a C call: leaves the message and answers true.
inline bool null_handle(const void* handle, const char* message) noexcept {
    if (handle) return false;
    add_msg(message);
    return true;
}

}  // namespace kiv::interface_detail
