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

/* Saves the document as an xlsx package and releases it: 0 when saved; 77
   (a skip, printed) when this build writes no xlsx packages; 1 after a
   failed check otherwise. */
static inline int save_and_release(kiv_document* doc, const char* path) {
    int status = 0;
    if (!doc_save(doc, path)) {
        if (strstr(run_msg(), "is not available in this build")) {
            printf("skipped: %s\n", run_msg());
            status = 77;
        } else {
            check(0, "doc_save");
            status = 1;
        }
    }
    doc_release(doc);
    return status;
}

#endif
