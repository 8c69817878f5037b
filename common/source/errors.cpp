#include "common/include/errors.h"

#include <utility>

namespace kiv {

general_error::general_error(std::string message, const source_location& location)
    : message_(std::move(message)),
      where_(make_where(location.file_name(), static_cast<int>(location.line()))) {}

general_error::~general_error() = default;

const char* general_error::what() const noexcept { return message_.c_str(); }

std::string general_error::make_where(const char* file, int line) {
    std::string result;
    const char* base = file ? file : "";
    for (const char* p = base; p && *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    result += base;
    result += ':';
    result += std::to_string(line);
    return result;
}

runtime_message& runtime_message::get() {
    static runtime_message instance;
    return instance;
}

void runtime_message::add_msg(const char* text) {
    std::lock_guard lock(mutex_);
    message_.clear();
    message_.assign(text ? text : "");
}

void runtime_message::add_msg(std::string& text) {
    std::lock_guard lock(mutex_);
    std::string old;
    old.swap(message_);
    message_ = std::move(text);
    text.clear();
}

std::string runtime_message::text() const {
    std::lock_guard lock(mutex_);
    return message_;
}

}  // namespace kiv
