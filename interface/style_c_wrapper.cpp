// The style functions of the C layer: each forwards to one operation of the
// style object; flags cross as ints; a null handle is refused with a message,
// and so is a handle the registry does not hold (its document released)
// before anything of it is read (handle_registry.h).
#include "interface/boundary.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"
#include "interface/style_impl.h"

namespace {

constexpr const char* null_style = "The style handle is null.";

}  // namespace

extern "C" {

// Returns the id the workbook gives the code, which is 0 or more; -1 means that nothing was
// stored.
int style_set_numfmt(kiv_style* style, const char* code) {
    KIV_CALL_ON(style, null_style, -1);
    return style->set_numfmt_code(code);
}

// The text belongs to the style object and is replaced by the next call of this function on the
// same style, so a caller who needs it longer must copy it. An empty code comes back as null.
const char* style_numfmt_code(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, nullptr);
    return style->numfmt_code();
}

int style_numfmt_id(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, -1);
    return style->numfmt_id();
}

// 0 means refused: the id is unknown to the workbook, the workbook has no worksheet, or the handle
// was not accepted.
int style_set_numfmt_id(kiv_style* style, int id) {
    KIV_CALL_ON(style, null_style, 0);
    return style->set_numfmt_id(id) ? 1 : 0;
}

// A size of 0 changes the name and keeps the present size; otherwise the size must be 1 to 409, or
// neither is changed.
void style_set_font(kiv_style* style, const char* name, int size) {
    KIV_CALL_ON(style, null_style, );
    style->set_font(name, size);
}

// No separate buffer is kept for this name as there is for the number format code, so the pointer
// should not be used after the style's font changes or the style is released.
const char* style_font_name(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, nullptr);
    return style->font_name();
}

// Whole points only: a size of 10.5 reads as 10. A size that does not fit an int reads as -1, the
// same value as for a refused handle.
int style_font_size(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, -1);
    return style->font_size();
}

void style_set_font_size(kiv_style* style, int size) {
    KIV_CALL_ON(style, null_style, );
    style->set_font_size(size);
}

// A refused handle also gives 0, so the result alone does not tell it from a style that is not
// italic. The other flag readers work the same way.
int style_italic(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->italic() ? 1 : 0;
}

// Any value but 0 switches the flag on, so 2 and -1 count as 1.
void style_set_italic(kiv_style* style, int flag) {
    KIV_CALL_ON(style, null_style, );
    style->set_italic(flag != 0);
}

int style_strikeout(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->strikeout() ? 1 : 0;
}

void style_set_strikeout(kiv_style* style, int flag) {
    KIV_CALL_ON(style, null_style, );
    style->set_strikeout(flag != 0);
}

// 0 stands both for no colour and for a refused handle.
unsigned long style_font_color(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->font_color();
}

void style_set_font_color(kiv_style* style, unsigned long argb) {
    KIV_CALL_ON(style, null_style, );
    style->set_font_color(argb);
}

int style_bold(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->bold() ? 1 : 0;
}

void style_set_bold(kiv_style* style, int flag) {
    KIV_CALL_ON(style, null_style, );
    style->set_bold(flag != 0);
}

// A refused handle gives the neutral value of the enum, as in the other enum readers here.
VertAlignRunEnum style_font_vert_align(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, VERTALIGN_BASELINE);
    return style->font_vert_align();
}

void style_set_font_vert_align(kiv_style* style, VertAlignRunEnum value) {
    KIV_CALL_ON(style, null_style, );
    style->set_font_vert_align(value);
}

UnderlineEnum style_underlined(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, UNDERLINE_NONE);
    return style->underlined();
}

void style_set_underline(kiv_style* style, UnderlineEnum value) {
    KIV_CALL_ON(style, null_style, );
    style->set_underline(value);
}

// Reads one line at a time: the combined values BORDER_OUTER and BORDER_INNER give BORDER_NONE
// whatever their lines hold.
BorderStyleEnum style_border(const kiv_style* style, BorderIndexEnum line) {
    KIV_CALL_ON(style, null_style, BORDER_NONE);
    return style->border(line);
}

// Unlike the reader, this takes the combined values too: BORDER_OUTER sets four lines in one call
// and BORDER_INNER two.
int style_set_border(kiv_style* style, BorderIndexEnum line, BorderStyleEnum value) {
    KIV_CALL_ON(style, null_style, 0);
    return style->set_border(line, value) ? 1 : 0;
}

unsigned long style_border_color(const kiv_style* style, BorderIndexEnum line) {
    KIV_CALL_ON(style, null_style, 0);
    return style->border_color(line);
}

// Colouring a diagonal also switches its direction on, and the two diagonals share one colour, so
// the second call decides for both.
int style_set_border_color(kiv_style* style, BorderIndexEnum line, unsigned long argb) {
    KIV_CALL_ON(style, null_style, 0);
    return style->set_border_color(line, argb) ? 1 : 0;
}

PatternTypeEnum style_fill_pattern(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, PATTERN_NONE);
    return style->fill_pattern();
}

// A value outside the enum is refused with a message and leaves the pattern as it was.
void style_set_fill_pattern(kiv_style* style, PatternTypeEnum value) {
    KIV_CALL_ON(style, null_style, );
    style->set_fill_pattern(value);
}

unsigned long style_pattern_fg_color(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->pattern_fg_color();
}

void style_set_pattern_fg_color(kiv_style* style, unsigned long argb) {
    KIV_CALL_ON(style, null_style, );
    style->set_pattern_fg_color(argb);
}

unsigned long style_pattern_bg_color(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->pattern_bg_color();
}

void style_set_pattern_bg_color(kiv_style* style, unsigned long argb) {
    KIV_CALL_ON(style, null_style, );
    style->set_pattern_bg_color(argb);
}

HAlignEnum style_align_h(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, HALIGN_GENERAL);
    return style->align_h();
}

void style_set_align_h(kiv_style* style, HAlignEnum value) {
    KIV_CALL_ON(style, null_style, );
    style->set_align_h(value);
}

VAlignEnum style_align_v(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, VALIGN_BOTTOM);
    return style->align_v();
}

void style_set_align_v(kiv_style* style, VAlignEnum value) {
    KIV_CALL_ON(style, null_style, );
    style->set_align_v(value);
}

int style_wrap(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->wrap() ? 1 : 0;
}

void style_set_wrap(kiv_style* style, int flag) {
    KIV_CALL_ON(style, null_style, );
    style->set_wrap(flag != 0);
}

// The angle is negative for text turned downwards, so -1 can be a true angle of one degree as well
// as the answer for a refused handle.
int style_rotation(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, -1);
    return style->rotation();
}

// Angles beyond a quarter turn are brought to the nearest end instead of being refused: 120 is
// stored as 90.
void style_set_rotation(kiv_style* style, int degrees) {
    KIV_CALL_ON(style, null_style, );
    style->set_rotation(degrees);
}

int style_indent(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, -1);
    return style->indent();
}

// A negative indent is ignored without a message.
void style_set_indent(kiv_style* style, int indent) {
    KIV_CALL_ON(style, null_style, );
    style->set_indent(indent);
}

int style_shrink_to_fit(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->shrink_to_fit() ? 1 : 0;
}

void style_set_shrink_to_fit(kiv_style* style, int flag) {
    KIV_CALL_ON(style, null_style, );
    style->set_shrink_to_fit(flag != 0);
}

int style_cell_locked(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->locked() ? 1 : 0;
}

void style_set_cell_locked(kiv_style* style, int flag) {
    KIV_CALL_ON(style, null_style, );
    style->set_locked(flag != 0);
}

int style_cell_hidden(const kiv_style* style) {
    KIV_CALL_ON(style, null_style, 0);
    return style->hidden() ? 1 : 0;
}

void style_set_cell_hidden(kiv_style* style, int flag) {
    KIV_CALL_ON(style, null_style, );
    style->set_hidden(flag != 0);
}

void style_unapply_numfmt(kiv_style* style) {
    KIV_CALL_ON(style, null_style, );
    style->unapply_numfmt();
}

void style_unapply_font(kiv_style* style) {
    KIV_CALL_ON(style, null_style, );
    style->unapply_font();
}

void style_unapply_fill(kiv_style* style) {
    KIV_CALL_ON(style, null_style, );
    style->unapply_fill();
}

void style_unapply_border(kiv_style* style) {
    KIV_CALL_ON(style, null_style, );
    style->unapply_border();
}

void style_unapply_alignment(kiv_style* style) {
    KIV_CALL_ON(style, null_style, );
    style->unapply_alignment();
}

void style_unapply_protection(kiv_style* style) {
    KIV_CALL_ON(style, null_style, );
    style->unapply_protection();
}

// With the document held alone: the style object is destroyed at once.
void style_release(kiv_style* style) {
    KIV_SOLE_CALL_ON(style, null_style, );
    // The cast reaches release_locked__(), which the implementation class offers for callers that
    // already hold the document alone; release() would ask for that lock a second time.
    static_cast<kiv::iStyle_impl*>(style)->release_locked__();
}

}  // extern "C"
