/*
 * Holds the settings of one cell style and lets callers read and change them field by field.
 * Accessors run their work through locked__ or locked_void__, which take the document lock shared
 * and then m_mutex; number-format calls that need the workbook's style manager take the workbook
 * lock last. Font, border, fill and alignment setters copy the group, change it and store it back
 * whole. Enum values are checked on the way in, and model values the public enums do not know read
 * as a neutral value. The functions for other interface objects take m_mutex but not the document
 * lock.
 */
#include "interface/style_impl.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "common/include/errors.h"
#include "interface/boundary.h"
#include "interface/document_impl.h"
#include "interface/enum_message.h"
#include "interface/workbook_impl.h"
#include "mta/table/style/manager/style_manager.h"
#include "number_format/num_fmt.h"

namespace kiv {

using interface_detail::enum_message;
using interface_detail::guard;
using interface_detail::guard_void;
using interface_detail::invalid_utf8;

namespace {

// Public BorderStyleEnum value -> model border_style_enum value, and back.
constexpr std::array<int, 14> border_to_model{0, 1, 7, 13, 12, 2, 8, 3, 9, 4, 10, 11, 5, 6};
// Must stay the exact inverse of the table above: public 2 is stored as 7, and entry 7 here gives
// 2 again. A change to one table needs the matching change in the other.
constexpr std::array<int, 14> border_from_model{0, 1, 5, 7, 9, 12, 13, 2, 6, 8, 10, 11, 4, 3};
// Public PatternTypeEnum value -> model pattern_type_enum value, and back.
constexpr std::array<int, 19> pattern_to_model{0, 1, 7, 2, 17, 11, 10, 6, 5, 3, 4, 9, 8, 15, 14, 12, 13, 16, 18};
// The inverse of the table above in the same way: public 4 is stored as 17, and entry 17 here
// leads back to 4.
constexpr std::array<int, 19> pattern_from_model{0, 1, 3, 9, 10, 8, 7, 2, 12, 11, 6, 5, 15, 16, 14, 13, 17, 4, 18};

constexpr int line_count = 10;  // BORDER_LEFT to BORDER_INNER

// Used for values coming out of the model, which may lie outside the table: with 14 entries, 13 is
// looked up while 14 and -1 both give 0.
template <size_t N>
int map_or_zero(const std::array<int, N>& table, int value) {
    return value >= 0 && static_cast<size_t>(value) < N ? table[static_cast<size_t>(value)] : 0;
}

// Both ends belong to the range.
bool in_range(int value, int first, int last) { return value >= first && value <= last; }

// Font sizes other programs take, in points.
bool valid_font_size(int size) { return in_range(size, 1, 409); }
constexpr const char* bad_font_size = "The font size must be between 1 and 409 points.";

// Refuses a line outside BorderIndexEnum with its message.
bool bad_line(BorderIndexEnum line) {
    // Once this test is passed, line is 0 to 9. That alone does not make it an index for
    // single_line, which takes 0 to 5.
    if (in_range(static_cast<int>(line), 0, line_count - 1)) return false;
    enum_message("index", "BorderIndexEnum");
    return true;
}

// Stores an ARGB value as the whole colour: it stops naming a theme or
// palette colour and takes no tint. 0 leaves no colour.
void set_argb(color_t& color, unsigned long argb) {
    color = color_t{};
    color.rgb = argb;
}

// The single lines 0 to 5 with their line-set marks.
template <class Border>
auto& single_line(Border& b, int line) {
    // The pointer type follows the border passed in, so a const border yields const lines and one
    // template serves both readers and setters. The index is not checked here: callers test for
    // BORDER_VERTICAL or go through line_span first.
    decltype(&b.left) lines[] = {&b.left, &b.right, &b.top, &b.bottom, &b.horizontal, &b.vertical};
    return *lines[line];
}

// Entry i marks the line that single_line returns for i, so the two lists must keep the same
// order.
constexpr mta::border_t::flag single_mark[] = {mta::border_t::left_set,       mta::border_t::right_set,
                                               mta::border_t::top_set,        mta::border_t::bottom_set,
                                               mta::border_t::horizontal_set, mta::border_t::vertical_set};

// The single lines a line value stands for (0 to 5, the outer four or the inner two).
std::pair<int, int> line_span(int line) {
    // Both ends are included, so BORDER_OUTER covers left, right, top and bottom, and a single
    // line such as 2 gives {2, 2}, one turn of the caller's loop.
    if (line == BORDER_OUTER) return {0, 3};
    if (line == BORDER_INNER) return {4, 5};
    return {line, line};
}

}  // namespace

iStyle::~iStyle() = default;

// Starts from a fresh settings record and registers the iStyle address, the one callers hold. The
// destructor must remove that same address.
iStyle_impl::iStyle_impl(iWorkbook_impl& workbook, bool)
    : m_settings(std::make_unique<mta::style_settings_t>()), m_workbook(&workbook) {
    handle_registry::get().add(static_cast<const iStyle*>(this), handle_kind::style,
                               workbook.get_idocument_impl().control());
}

iStyle_impl::~iStyle_impl() { handle_registry::get().remove(static_cast<const iStyle*>(this)); }

// Runs body under both locks and hands its result back; failure is what guard is given to return
// instead. The body works on m_settings directly, because another public operation of this object
// would take the same locks again.
template <class R, class F>
R iStyle_impl::locked__(R failure, F&& body) const {
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    return guard(failure, body);
}

// The variant without a result: a body that refuses its input reports it and returns before it
// stores anything.
template <class F>
void iStyle_impl::locked_void__(F&& body) const {
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    guard_void(body);
}

// ---- number format ----

int iStyle_impl::set_numfmt_code(const char* code) {
    if (!code) {
        add_msg("Number format code cannot be empty.");
        return -1;
    }
    if (invalid_utf8(code)) return -1;
    return locked__(-1, [&] {
        // The style manager is the workbook's, so this lock has to cover both fetching the pointer
        // and using it. It comes after the document lock and m_mutex, and the other number-format
        // calls keep that order.
        const auto workbook = m_workbook->lock_workbook();
        mta::style_manager_t* manager = m_workbook->style_manager__();
        if (!manager) {
            add_msg(no_worksheet_message);
            return -1;
        }
        const int id = manager->add_numfmt_code(code);
        // A negative id means the manager did not take the code; the style then keeps its former
        // format and the caller receives that id. On success the id and the code are stored
        // together so that they agree.
        if (id >= 0) {
            m_settings->set_numfmt_id(id);
            m_settings->set_numfmt_code(code);
        }
        return id;
    });
}

const char* iStyle_impl::numfmt_code() const {
    return locked__<const char*>(nullptr, [&]() -> const char* {
        const auto workbook = m_workbook->lock_workbook();
        const mta::style_manager_t* manager = m_workbook->style_manager__();
        if (!manager) {
            add_msg(no_worksheet_message);
            return nullptr;
        }
        // Copied into the object because the returned pointer is used after the workbook lock is
        // gone. The next call overwrites the copy.
        m_code = manager->get_numfmt_code(m_settings->get_numfmt_id());
        return m_code.empty() ? nullptr : m_code.c_str();
    });
}

int iStyle_impl::numfmt_id() const {
    // The id is in the style's own settings, so neither the workbook lock nor a worksheet is
    // needed.
    return locked__(-1, [&] { return m_settings->get_numfmt_id(); });
}

bool iStyle_impl::set_numfmt_id(int id) {
    return locked__(false, [&] {
        const auto workbook = m_workbook->lock_workbook();
        const mta::style_manager_t* manager = m_workbook->style_manager__();
        if (!manager) {
            add_msg(no_worksheet_message);
            return false;
        }
        // Ids are checked against this workbook's manager, so a style cannot be given one that the
        // workbook does not know.
        if (!manager->has_numfmt_id(id)) {
            add_msg("No such number format ID.");
            return false;
        }
        m_settings->set_numfmt_id(id);
        return true;
    });
}

// ---- font ----

void iStyle_impl::set_font(const char* name, int size) {
    if (!name) {
        add_msg("Font name cannot be empty.");
        return;
    }
    // Size 0 means keep the present size. Any other bad size, such as 410, stops the call before
    // the name is changed as well.
    if (size != 0 && !valid_font_size(size)) {
        add_msg(bad_font_size);
        return;
    }
    if (invalid_utf8(name)) return;
    locked_void__([&] {
        mta::font_t font = m_settings->get_font();
        font.name = name;
        if (size != 0) font.sz = size;
        m_settings->set_font(font);
    });
}

const char* iStyle_impl::font_name() const {
    // The pointer is not backed by a buffer like m_code, so it should not be used past the next
    // font change.
    return locked__<const char*>(nullptr, [&] { return m_settings->get_font().name.c_str(); });
}

int iStyle_impl::font_size() const {
    return locked__(-1, [&] {
        // The fraction is cut off, so 10.5 reads as 10. The range test that follows is written as
        // a negation so that NaN, for which both comparisons are false, also gives -1.
        const double size = std::trunc(m_settings->get_font().sz);
        // A size read from a file may be anything; beyond an int it reads as -1.
        if (!(size >= std::numeric_limits<int>::min() && size <= std::numeric_limits<int>::max())) return -1;
        // Converting a double that an int cannot hold is undefined, so the range test must stay
        // ahead of this cast.
        return static_cast<int>(size);
    });
}

void iStyle_impl::set_font_size(int size) {
    // Unlike in set_font, 0 has no special meaning here and is refused.
    if (!valid_font_size(size)) {
        add_msg(bad_font_size);
        return;
    }
    locked_void__([&] {
        // Works on a copy so that the other font fields go back unchanged; the font setters below
        // follow the same pattern.
        mta::font_t font = m_settings->get_font();
        font.sz = size;
        m_settings->set_font(font);
    });
}

bool iStyle_impl::italic() const {
    return locked__(false, [&] { return m_settings->get_font().i; });
}

void iStyle_impl::set_italic(bool flag) {
    locked_void__([&] {
        mta::font_t font = m_settings->get_font();
        font.i = flag;
        m_settings->set_font(font);
    });
}

bool iStyle_impl::strikeout() const {
    return locked__(false, [&] { return m_settings->get_font().strike; });
}

void iStyle_impl::set_strikeout(bool flag) {
    locked_void__([&] {
        mta::font_t font = m_settings->get_font();
        font.strike = flag;
        m_settings->set_font(font);
    });
}

unsigned long iStyle_impl::font_color() const {
    // Only the stored ARGB value is returned; a colour given by theme or palette is not worked out
    // here.
    return locked__(0ul, [&] { return static_cast<unsigned long>(m_settings->get_font().color.rgb); });
}

void iStyle_impl::set_font_color(unsigned long argb) {
    locked_void__([&] {
        mta::font_t font = m_settings->get_font();
        set_argb(font.color, argb);
        m_settings->set_font(font);
    });
}

bool iStyle_impl::bold() const {
    return locked__(false, [&] { return m_settings->get_font().b; });
}

void iStyle_impl::set_bold(bool flag) {
    locked_void__([&] {
        mta::font_t font = m_settings->get_font();
        font.b = flag;
        m_settings->set_font(font);
    });
}

VertAlignRunEnum iStyle_impl::font_vert_align() const {
    return locked__(VERTALIGN_BASELINE, [&] {
        // Checked because the model holds a plain int: 1 and 2 pass, and anything else reads as
        // the baseline.
        const int value = m_settings->get_font().vertAlign;
        return in_range(value, 1, 2) ? static_cast<VertAlignRunEnum>(value) : VERTALIGN_BASELINE;
    });
}

void iStyle_impl::set_font_vert_align(VertAlignRunEnum value) {
    locked_void__([&] {
        if (!in_range(value, VERTALIGN_BASELINE, VERTALIGN_SUPERSCRIPT)) {
            enum_message("v_alignRun", "VertAlignRunEnum");
            return;
        }
        mta::font_t font = m_settings->get_font();
        font.vertAlign = value;
        m_settings->set_font(font);
    });
}

UnderlineEnum iStyle_impl::underlined() const {
    return locked__(UNDERLINE_NONE, [&] {
        const int value = m_settings->get_font().underline;
        // Values 1 to 4 pass, and anything else reads as no underline.
        return in_range(value, 1, 4) ? static_cast<UnderlineEnum>(value) : UNDERLINE_NONE;
    });
}

void iStyle_impl::set_underline(UnderlineEnum value) {
    locked_void__([&] {
        if (!in_range(value, UNDERLINE_NONE, UNDERLINE_DOUBLE_ACCOUNTING)) {
            enum_message("underline", "UnderlineEnum");
            return;
        }
        mta::font_t font = m_settings->get_font();
        font.underline = value;
        m_settings->set_font(font);
    });
}

// ---- border ----

// The two diagonals share one line of the record; flag bits 0 (down) and 1
// (up) say in which directions it is drawn.
BorderStyleEnum iStyle_impl::border(BorderIndexEnum line) const {
    if (bad_line(line)) return BORDER_NONE;
    return locked__(BORDER_NONE, [&] {
        const mta::border_t& b = m_settings->get_border();
        int model = 0;
        // BORDER_OUTER and BORDER_INNER match neither branch, since their lines may differ; model
        // stays 0 and the answer is BORDER_NONE.
        if (line <= BORDER_VERTICAL) {
            model = single_line(b, line).style;
        } else if (line == BORDER_DIAGONAL_DOWN || line == BORDER_DIAGONAL_UP) {
            const auto direction = line == BORDER_DIAGONAL_DOWN ? mta::border_t::diagonal_down : mta::border_t::diagonal_up;
            // The shared style counts for a direction only if that direction is switched on. With
            // only the down diagonal drawn, the up one reads as BORDER_NONE.
            model = b.has(direction) ? b.diagonal.style : 0;
        }
        return static_cast<BorderStyleEnum>(map_or_zero(border_from_model, model));
    });
}

bool iStyle_impl::set_border(BorderIndexEnum line, BorderStyleEnum style) {
    if (bad_line(line)) return false;
    // Has to come before the lookup in border_to_model, which does no range check of its own.
    if (!in_range(style, BORDER_NONE, BORDER_HAIR)) {
        enum_message("style", "BorderStyleEnum");
        return false;
    }
    return locked__(false, [&] {
        mta::border_t b = m_settings->get_border();
        const int model = border_to_model[static_cast<size_t>(style)];
        if (line == BORDER_DIAGONAL_DOWN || line == BORDER_DIAGONAL_UP) {
            const bool down = line == BORDER_DIAGONAL_DOWN;
            const auto own = down ? mta::border_t::diagonal_down : mta::border_t::diagonal_up;
            const auto other = down ? mta::border_t::diagonal_up : mta::border_t::diagonal_down;
            // Setting one diagonal changes the style of both, as they share it. Clearing one only
            // switches its direction off: with both drawn, clearing down keeps the style for up,
            // and clearing up afterwards sets the style to 0.
            if (model != 0) {
                b.diagonal.style = model;
                b.set(own, true);
            } else {
                b.set(own, false);
                if (!b.has(other)) b.diagonal.style = 0;
            }
            // The mark is set when a diagonal is cleared too, just as the single lines below are
            // marked even for style 0.
            b.set(mta::border_t::diagonal_set, true);
        } else {
            // BORDER_INNER gives 4 and 5, so the horizontal and the vertical line get the same
            // style and each its own mark.
            const auto [first, last] = line_span(line);
            for (int i = first; i <= last; ++i) {
                single_line(b, i).style = model;
                b.set(single_mark[i], true);
            }
        }
        m_settings->set_border(b);
        return true;
    });
}

unsigned long iStyle_impl::border_color(BorderIndexEnum line) const {
    if (bad_line(line)) return 0;
    return locked__(0ul, [&] {
        const mta::border_t& b = m_settings->get_border();
        uint64_t argb = 0;
        if (line <= BORDER_VERTICAL) {
            argb = single_line(b, line).color.rgb;
        } else if (line == BORDER_DIAGONAL_DOWN || line == BORDER_DIAGONAL_UP) {
            const auto direction = line == BORDER_DIAGONAL_DOWN ? mta::border_t::diagonal_down : mta::border_t::diagonal_up;
            // As with the style, a diagonal that is not switched on reads as 0 even if the shared
            // line has a colour.
            argb = b.has(direction) ? b.diagonal.color.rgb : 0;
        }
        return static_cast<unsigned long>(argb);
    });
}

bool iStyle_impl::set_border_color(BorderIndexEnum line, unsigned long argb) {
    if (bad_line(line)) return false;
    return locked__(false, [&] {
        mta::border_t b = m_settings->get_border();
        if (line == BORDER_DIAGONAL_DOWN || line == BORDER_DIAGONAL_UP) {
            set_argb(b.diagonal.color, argb);
            // A colour given to a diagonal switches that direction on but leaves the style alone;
            // with style 0 the diagonal still reads as BORDER_NONE.
            b.set(line == BORDER_DIAGONAL_DOWN ? mta::border_t::diagonal_down : mta::border_t::diagonal_up, true);
            b.set(mta::border_t::diagonal_set, true);
        } else {
            const auto [first, last] = line_span(line);
            for (int i = first; i <= last; ++i) {
                set_argb(single_line(b, i).color, argb);
                b.set(single_mark[i], true);
            }
        }
        m_settings->set_border(b);
        return true;
    });
}

// ---- fill ----

PatternTypeEnum iStyle_impl::fill_pattern() const {
    return locked__(PATTERN_NONE, [&] {
        // A pattern number outside the table reads as PATTERN_NONE.
        return static_cast<PatternTypeEnum>(map_or_zero(pattern_from_model, m_settings->get_fill().patternType));
    });
}

void iStyle_impl::set_fill_pattern(PatternTypeEnum pattern) {
    // Keeps the index into pattern_to_model within its 19 entries.
    if (!in_range(pattern, PATTERN_NONE, PATTERN_LIGHT_GRID)) {
        enum_message("pattern", "PatternTypeEnum");
        return;
    }
    locked_void__([&] {
        mta::fill_t fill = m_settings->get_fill();
        fill.patternType = pattern_to_model[static_cast<size_t>(pattern)];
        m_settings->set_fill(fill);
    });
}

unsigned long iStyle_impl::pattern_fg_color() const {
    return locked__(0ul, [&] { return static_cast<unsigned long>(m_settings->get_fill().fgColor.rgb); });
}

void iStyle_impl::set_pattern_fg_color(unsigned long argb) {
    locked_void__([&] {
        mta::fill_t fill = m_settings->get_fill();
        // Sets the colour only; the pattern type stays as it is.
        set_argb(fill.fgColor, argb);
        m_settings->set_fill(fill);
    });
}

unsigned long iStyle_impl::pattern_bg_color() const {
    return locked__(0ul, [&] { return static_cast<unsigned long>(m_settings->get_fill().bgColor.rgb); });
}

void iStyle_impl::set_pattern_bg_color(unsigned long argb) {
    locked_void__([&] {
        mta::fill_t fill = m_settings->get_fill();
        set_argb(fill.bgColor, argb);
        m_settings->set_fill(fill);
    });
}

// ---- alignment ----

HAlignEnum iStyle_impl::align_h() const {
    return locked__(HALIGN_GENERAL, [&] {
        const int value = m_settings->get_alignment().horizontal;
        // Values 1 to 7 pass, and anything else in the record reads as HALIGN_GENERAL.
        return in_range(value, 1, 7) ? static_cast<HAlignEnum>(value) : HALIGN_GENERAL;
    });
}

void iStyle_impl::set_align_h(HAlignEnum value) {
    locked_void__([&] {
        if (!in_range(value, HALIGN_GENERAL, HALIGN_DISTRIBUTED)) {
            enum_message("h_alignment", "HAlignEnum");
            return;
        }
        mta::alignment_t alignment = m_settings->get_alignment();
        alignment.horizontal = value;
        m_settings->set_alignment(alignment);
    });
}

VAlignEnum iStyle_impl::align_v() const {
    return locked__(VALIGN_BOTTOM, [&] {
        const int value = m_settings->get_alignment().vertical;
        // Values 1 to 4 pass, and anything else reads as VALIGN_BOTTOM.
        return in_range(value, 1, 4) ? static_cast<VAlignEnum>(value) : VALIGN_BOTTOM;
    });
}

void iStyle_impl::set_align_v(VAlignEnum value) {
    locked_void__([&] {
        if (!in_range(value, VALIGN_BOTTOM, VALIGN_DISTRIBUTED)) {
            enum_message("v_alignment", "VAlignEnum");
            return;
        }
        mta::alignment_t alignment = m_settings->get_alignment();
        alignment.vertical = value;
        m_settings->set_alignment(alignment);
    });
}

bool iStyle_impl::wrap() const {
    return locked__(false, [&] { return m_settings->get_alignment().wrapText; });
}

void iStyle_impl::set_wrap(bool flag) {
    locked_void__([&] {
        mta::alignment_t alignment = m_settings->get_alignment();
        alignment.wrapText = flag;
        m_settings->set_alignment(alignment);
    });
}

// The model keeps rotations as the files do: 0 to 90 upwards, 91 to 180 for
// -1 to -90 degrees (255 is vertical text, read as -165).
int iStyle_impl::rotation() const {
    return locked__(-1, [&] {
        const int value = m_settings->get_alignment().textRotation;
        // A stored 45 reads as 45, and a stored 135 as 90 - 135 = -45.
        return value <= 90 ? value : 90 - value;
    });
}

void iStyle_impl::set_rotation(int degrees) {
    locked_void__([&] {
        // Limited first, so that the conversion below stays within 0 to 180: -120 becomes -90 and
        // is stored as 180, while -30 is stored as 120 and read back as 90 - 120 = -30.
        const int angle = degrees < -90 ? -90 : degrees > 90 ? 90 : degrees;
        mta::alignment_t alignment = m_settings->get_alignment();
        alignment.textRotation = angle < 0 ? 90 - angle : angle;
        m_settings->set_alignment(alignment);
    });
}

int iStyle_impl::indent() const {
    return locked__(-1, [&] { return m_settings->get_alignment().indent; });
}

void iStyle_impl::set_indent(int indent) {
    // Returns without a message and keeps the present indent; there is no upper limit here.
    if (indent < 0) return;
    locked_void__([&] {
        mta::alignment_t alignment = m_settings->get_alignment();
        alignment.indent = indent;
        m_settings->set_alignment(alignment);
    });
}

bool iStyle_impl::shrink_to_fit() const {
    return locked__(false, [&] { return m_settings->get_alignment().shrinkToFit; });
}

void iStyle_impl::set_shrink_to_fit(bool flag) {
    locked_void__([&] {
        mta::alignment_t alignment = m_settings->get_alignment();
        alignment.shrinkToFit = flag;
        m_settings->set_alignment(alignment);
    });
}

// ---- protection ----

bool iStyle_impl::locked() const {
    return locked__(false, [&] { return m_settings->get_protection().locked; });
}

void iStyle_impl::set_locked(bool flag) {
    // Protection flags have setters of their own in the settings record, so no group is copied and
    // stored back.
    locked_void__([&] { m_settings->set_lock(flag); });
}

bool iStyle_impl::hidden() const {
    return locked__(false, [&] { return m_settings->get_protection().hidden; });
}

void iStyle_impl::set_hidden(bool flag) {
    locked_void__([&] { m_settings->set_hidden(flag); });
}

// ---- unapplying ----

void iStyle_impl::unapply_numfmt() {
    locked_void__([&] { m_settings->unapply_numfmt(); });
}

void iStyle_impl::unapply_font() {
    locked_void__([&] { m_settings->unapply_font(); });
}

void iStyle_impl::unapply_fill() {
    locked_void__([&] { m_settings->unapply_fill(); });
}

void iStyle_impl::unapply_border() {
    locked_void__([&] { m_settings->unapply_border(); });
}

void iStyle_impl::unapply_alignment() {
    locked_void__([&] { m_settings->unapply_alignment(); });
}

void iStyle_impl::unapply_protection() {
    locked_void__([&] { m_settings->unapply_protection(); });
}

// Each step takes and frees the locks by itself, so the six together are not one atomic change:
// another thread may read or alter the style between two of them.
void iStyle_impl::unapply_all() {
    unapply_numfmt();
    unapply_font();
    unapply_fill();
    unapply_border();
    unapply_alignment();
    unapply_protection();
}

void iStyle_impl::release() {
    // Waits until no call holds the document lock shared. Being a local, the lock does not depend
    // on this object, which may be destroyed before it is let go.
    const auto doc = m_workbook->get_idocument_impl().sole_lock();
    release_locked__();
}

void iStyle_impl::release_locked__() {
    m_workbook->sweep_retired__();
    // The store destroys a style it holds: nothing of it may be touched after.
    if (m_workbook->release_istyle(this)) return;
    // A scratch style is not in the store: it starts anew.
    std::lock_guard lock(m_mutex);
    // The object and its handle stay usable afterwards; only the settings go back to their initial
    // state.
    m_settings->init();
}

// ---- for the other interface objects ----

mta::style_settings_t iStyle_impl::settings_copy() const {
    // Returned by value so that callers can work on the settings without holding this object's
    // mutex.
    std::lock_guard lock(m_mutex);
    return *m_settings;
}

// Gives the settings in a form the target workbook can use. Custom number format ids belong to one
// workbook, so the format is carried over by its code and registered in the target, which may give
// it another id.
mta::style_settings_t iStyle_impl::settings_for(const iWorkbook_impl& target) const {
    mta::style_settings_t settings = settings_copy();
    // Within the same workbook the id already fits, and when the number format is not applied
    // there is nothing to carry over.
    if (m_workbook == &target || !(settings.get_apply_flags() & mta::apply_number_format)) return settings;
    const int id = settings.get_numfmt_id();
    if (id < mta::num_fmt_t::first_custom_id) return settings;  // built-in: the same in every workbook
    std::string code;
    {
        // The block ends this lock before the target's is taken, so two workbook locks are never
        // held at once here and two threads copying in opposite directions cannot block each
        // other. The code is copied out because it is needed after the lock has ended.
        const auto workbook = m_workbook->lock_workbook();
        if (const mta::style_manager_t* manager = m_workbook->style_manager__())
            code.assign(manager->get_numfmt_code(id));
    }
    // The target's id of the code; -1 (which the target refuses as an
    // invalid number format) when there is none.
    int target_id = -1;
    // For example, custom id 180 here may become 171 in the target, if that is the id its manager
    // gives the same code.
    if (!code.empty()) {
        const auto workbook = target.lock_workbook();
        if (mta::style_manager_t* manager = target.style_manager__()) target_id = manager->add_numfmt_code(code);
    }
    // Only the local copy is changed; this style keeps the id of its own workbook.
    settings.set_numfmt_code(code);
    settings.copy_numfmt_id(target_id);
    return settings;
}

void iStyle_impl::set_style_settings(const mta::style_settings_t& settings) {
    // Replaces every group at once under the mutex, so a reader sees either the old settings or
    // the new ones, not a mixture.
    std::lock_guard lock(m_mutex);
    *m_settings = settings;
}

void iStyle_impl::adopt_cell_style(int xf_id) {
    std::lock_guard lock(m_mutex);
    m_settings->set_xfId(xf_id);
}

// Replaces the whole font. iRichtext_impl::text() calls this while it already holds the document
// lock, which is why only m_mutex is taken here.
void iStyle_impl::adopt_font(const mta::font_t& font) {
    std::lock_guard lock(m_mutex);
    m_settings->set_font(font);
}

// Takes no lock of its own and passes on the workbook object's pointer.
workbook_t* iStyle_impl::get_workbook__() { return m_workbook->get_workbook(); }

const workbook_t* iStyle_impl::get_workbook__() const { return m_workbook->get_workbook(); }

}  // namespace kiv
