/* Loads libkiv.so at run time, leaves a document, a policy and a message
   behind, and unloads it: the library must really go away (its process-wide
   objects destroyed), so loading it again without loading is refused.
   Usage: test_c_unload <path of libkiv.so>. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "interface/kiv.h"

typedef kiv_document* (*create_document_fn)(void);
typedef kiv_csv_policy* (*create_csv_policy_fn)(void);
typedef int (*doc_save_fn)(kiv_document*, const char*);
typedef const char* (*run_msg_fn)(void);

/* The function of that name; NULL when missing. */
static void* symbol(void* library, const char* name) {
    void* found = dlsym(library, name);
    if (!found) fprintf(stderr, "missing symbol %s\n", name);
    return found;
}

int main(int argc, char** argv) {
    void* library;
    void* address;
    create_document_fn create;
    create_csv_policy_fn create_policy;
    doc_save_fn save;
    run_msg_fn message;
    kiv_document* doc;

    if (argc < 2) return 2;
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    if (!(address = symbol(library, "create_document"))) return 1;
    memcpy(&create, &address, sizeof create);
    if (!(address = symbol(library, "create_csv_policy"))) return 1;
    memcpy(&create_policy, &address, sizeof create_policy);
    if (!(address = symbol(library, "doc_save"))) return 1;
    memcpy(&save, &address, sizeof save);
    if (!(address = symbol(library, "run_msg"))) return 1;
    memcpy(&message, &address, sizeof message);

    doc = create();
    if (!doc || !create_policy() || save(doc, "x.xlsx") ||
        strcmp(message(), "At least one worksheet needs to be added.") != 0) {
        fprintf(stderr, "the library did not answer as expected\n");
        return 1;
    }
    if (dlclose(library) != 0) {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        return 1;
    }
    if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD)) {
        fprintf(stderr, "the library stayed loaded after dlclose\n");
        return 1;
    }
    return 0;
}
