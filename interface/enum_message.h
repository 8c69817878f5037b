// The refusal of an enumeration argument outside its public values.
#pragma once

#include <string>

#include "common/include/errors.h"

namespace kiv::interface_detail {

// Leaves "<parameter>: Invalid parameter value. Please refer to enum <name> in enum.h".
inline void enum_message(const char* parameter, const char* enumeration) {
    const std::string text =
        std::string(parameter) + ": Invalid parameter value. Please refer to enum " + enumeration + " in enum.h";
    add_msg(text.c_str());
}

}  // namespace kiv::interface_detail
