// The example program: shows the library at work.
#include <cstdio>

#include "common/include/errors.h"

int main() {
    kiv::runtime_message::get().add_msg("example: nothing failed yet");
    std::printf("kiv example\n");
    return 0;
}
