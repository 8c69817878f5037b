// The rich-text functions of the C layer: each forwards to one operation of
// the rich-text object; a null handle is refused with a message, and so is a
// handle the registry does not hold (its document released) before anything
// of it is read (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_memory.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"
#include "interface/richtext_impl.h"

using kiv::handle_memory::given_out;

namespace {

constexpr const char* null_richtext = "The rich-text handle is null.";

}  // namespace

extern "C" {

int rt_segments_num(const kiv_richtext* rt) {
    KIV_CALL_ON(rt, null_richtext, -1);
    return rt->segments_num();
}

const char* rt_plain_text(const kiv_richtext* rt) {
    KIV_CALL_ON(rt, null_richtext, nullptr);
    return rt->plain_text();
}

const char* rt_text(const kiv_richtext* rt, int run, kiv_style** style) {
    KIV_CALL_ON(rt, null_richtext, nullptr);
    kiv_style* made = nullptr;
    const char* text = rt->text(run, style ? &made : nullptr);
    if (made) *style = given_out(made);
    return text;
}

void rt_append(kiv_richtext* rt, const char* text, const kiv_style* style) {
    KIV_CALL_ON(rt, null_richtext, );
    KIV_ARGUMENT(style, );
    rt->append(text, style);
}

void rt_insert(kiv_richtext* rt, int run, const char* text, const kiv_style* style) {
    KIV_CALL_ON(rt, null_richtext, );
    KIV_ARGUMENT(style, );
    rt->insert(run, text, style);
}

void rt_remove(kiv_richtext* rt, int run) {
    KIV_CALL_ON(rt, null_richtext, );
    rt->remove(run);
}

void rt_modify(kiv_richtext* rt, int run, const char* text, const kiv_style* style) {
    KIV_CALL_ON(rt, null_richtext, );
    KIV_ARGUMENT(style, );
    rt->modify(run, text, style);
}

// With the document held alone: the rich-text object is destroyed at once.
void rt_release(kiv_richtext* rt) {
    KIV_SOLE_CALL_ON(rt, null_richtext, );
    static_cast<kiv::iRichtext_impl*>(rt)->release_locked__();
}

}  // extern "C"
