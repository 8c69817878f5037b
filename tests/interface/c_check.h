/* The checks the C test programs share: a failed check prints what it
   checked with the last message and counts towards the exit status. */
#ifndef KIV_TESTS_INTERFACE_C_CHECK_H
#define KIV_TESTS_INTERFACE_C_CHECK_H

#include <stdio.h>
#include <string.h>

#include "interface/kiv.h"

static int failures = 0;

static inline void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s (last message: \"%s\")\n", what, run_msg());
        ++failures;
    }
}

static inline int message_is(const char* text) { return strcmp(run_msg(), text) == 0; }

static inline int text_is(const char* got, const char* want) { return got != NULL && strcmp(got, want) == 0; }

#endif
