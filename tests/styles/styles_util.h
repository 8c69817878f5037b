// Helpers shared by the style tests.
#pragma once

#include <string>

#include "common/include/errors.h"

namespace styles_test {

// The calling thread's last message.
inline std::string last_message() { return kiv::runtime_message::get().text(); }

}  // namespace styles_test
