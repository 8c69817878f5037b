// The rich-text functions of the C layer: each forwards to one operation of
// the rich-text object; a null handle is refused with a message.
#include "interface/boundary.h"
#include "interface/kiv.h"

using kiv::interface_detail::null_handle;

namespace {

constexpr const char* null_richtext = "The rich-text handle is null.";

}  // namespace

extern "C" {

int rt_segments_num(const kiv_richtext* rt) {
    if (null_handle(rt, null_richtext)) return -1;
    return rt->segments_num();
}

const char* rt_plain_text(const kiv_richtext* rt) {
    if (null_handle(rt, null_richtext)) return nullptr;
    return rt->plain_text();
}

const char* rt_text(const kiv_richtext* rt, int run, kiv_style** style) {
    if (null_handle(rt, null_richtext)) return nullptr;
    return rt->text(run, style);
}

void rt_append(kiv_richtext* rt, const char* text, const kiv_style* style) {
    if (null_handle(rt, null_richtext)) return;
    rt->append(text, style);
}

void rt_insert(kiv_richtext* rt, int run, const char* text, const kiv_style* style) {
    if (null_handle(rt, null_richtext)) return;
    rt->insert(run, text, style);
}

void rt_remove(kiv_richtext* rt, int run) {
    if (null_handle(rt, null_richtext)) return;
    rt->remove(run);
}

void rt_modify(kiv_richtext* rt, int run, const char* text, const kiv_style* style) {
    if (null_handle(rt, null_richtext)) return;
    rt->modify(run, text, style);
}

void rt_release(kiv_richtext* rt) {
    if (null_handle(rt, null_richtext)) return;
    rt->release();
}

}  // extern "C"
