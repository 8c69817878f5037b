/*
 * Parses a number-format code into at most four sections, each with a rule and possibly a
 * condition, colour and locale. CTokenizer cuts the text into tokens and literal runs, CParser
 * gathers the tokens between semicolons and builds a rule from the flags they set, and impl::parse
 * then checks the section list as a whole. Months and minutes share the letter m, and both stages
 * take part in telling them apart. Malformed text throws numfmt_error from the tokenizer, while a
 * code that breaks the grammar leaves the section list empty and is_valid false. The constructor
 * does the parsing.
 */
#include "number_format/number_format.h"

#include "common/include/ascii.h"
#include "common/include/errors.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace kiv::numfmt {

namespace {

constexpr const char* invalid_character = "Invalid character in format code.";

// Cuts a code into tokens and literal runs. Every look-ahead stays inside the code.
class CTokenizer {
public:
    explicit CTokenizer(std::string_view code) : code_(code) {}

    // Tokenizes the whole code; throws numfmt_error on malformed UTF-8 in literal
    // text and on a "\", "*" or "_" without a character after it.
    token_list run() {
        // A null result means that the bytes at pos_ have joined the pending literal run, so the
        // loop moves forward in both cases.
        while (pos_ < code_.size()) {
            if (token_ptr t = next_token__()) emit__(std::move(t));
        }
        // Literal text at the end of the code has no token after it that would flush it.
        flush__();
        return std::move(tokens_);
    }

private:
    enum class last_run_enum { none, year, day, hour };

    // A view, so the code must outlive the tokenizer; the tokens copy their text and do not depend
    // on it.
    std::string_view code_;
    size_t run_begin_ = 0;  // start of the pending literal run
    size_t pos_ = 0;        // current position
    size_t run_end_ = 0;    // end (exclusive) of the pending literal run
    token_list tokens_;
    // The latest y, d or h run. A run of one or two m's reads it to choose between minute and
    // month and then resets it.
    last_run_enum last_run_ = last_run_enum::none;
    // Index of the latest month or minute token; the seconds walk starts there.
    size_t month_or_minute_ = npos;
    // Cached searches for "]" and '"' (positions only grow, so each byte is searched once).
    mutable size_t next_bracket_ = 0;
    mutable size_t next_quote_ = 0;

    static constexpr size_t npos = std::string_view::npos;

    // Position of the first `c` at or after `from`, through the cache `cached`.
    size_t find_from(char c, size_t from, size_t& cached) const {
        // A cached position at or after `from` is still the nearest one, because `from` does not
        // decrease between calls. The starting value 0 forces the first search, as `from` is at
        // least 1, and npos stays for good: without a "]" a long row of "[" costs one scan.
        if (cached != npos && cached < from) cached = code_.find(c, from);
        return cached;
    }

    size_t size() const { return code_.size(); }
    unsigned char byte(size_t p) const { return static_cast<unsigned char>(code_[p]); }

    bool starts_with(size_t p, std::string_view s) const { return code_.substr(std::min(p, size())).starts_with(s); }
    bool starts_with_ci(size_t p, std::string_view lower) const {
        // p is tested first, since size() - p would wrap around for a p past the end.
        if (p > size() || size() - p < lower.size()) return false;
        return compare(code_.substr(p, lower.size()), lower);
    }
    // Length of the run of `lower` (in either case) at p.
    size_t count_ci(size_t p, char lower) const {
        size_t q = p;
        while (q < size() && ascii_lower(code_[q]) == lower) ++q;
        return q - p;
    }
    size_t count_exact(size_t p, char c) const {
        size_t q = p;
        while (q < size() && code_[q] == c) ++q;
        return q - p;
    }

    // Length of the well-formed UTF-8 sequence at p ending before `limit`, 0 when malformed.
    size_t utf8_length(size_t p, size_t limit) const {
        const unsigned char lead = byte(p);
        size_t follow = 0;
        if (lead < 0x80) return 1;
        if (lead >= 0xC0 && lead <= 0xDF) follow = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) follow = 2;
        else if (lead >= 0xF0 && lead <= 0xF7) follow = 3;
        else return 0;
        // The sequence needs follow + 1 bytes before limit, and this test also keeps the reads
        // below within it. A three-byte lead with two bytes left gives 2 <= 2 and so 0.
        if (limit - p <= follow) return 0;
        // After 0xED, a second byte from 0xA0 up would encode a surrogate, which UTF-8 does not
        // permit.
        if (lead == 0xED && byte(p + 1) >= 0xA0) return 0;
        for (size_t k = 1; k <= follow; ++k) {
            if (byte(p + k) < 0x80 || byte(p + k) > 0xBF) return 0;
        }
        return follow + 1;
    }

    // Throws unless bytes first..last (both included) are well-formed UTF-8.
    void check_literal(size_t first, size_t last) const {
        for (size_t p = first; p <= last;) {
            // The limit is the end of the run, so a character cut short there counts as malformed
            // and does not borrow bytes from the token that follows.
            const size_t len = utf8_length(p, last + 1);
            if (len == 0) throw numfmt_error(invalid_character);
            p += len;
        }
    }

    void push_literal(size_t first, size_t last) {
        tokens_.push_back(std::make_unique<literal_token_t>(std::string(code_.substr(first, last - first + 1))));
    }

    void flush__() {
        // The run's bounds are not reset here; emit__ does that after adding its token, and the
        // last flush in run has nothing after it.
        if (run_end_ > run_begin_) {
            check_literal(run_begin_, run_end_ - 1);
            push_literal(run_begin_, run_end_ - 1);
        }
    }

    void emit__(token_ptr t) {
        // Literal text read before the token has to go in first. It also shifts the index stored
        // below, which must be the place this token is about to take.
        flush__();
        if (t->kind == token_kind_enum::date_part || t->kind == token_kind_enum::time_part) {
            const auto part = as_datetime(*t).part;
            if ((part == datetime_part_enum::month && t->kind == token_kind_enum::date_part) ||
                part == datetime_part_enum::minute) {
                month_or_minute_ = tokens_.size();
            }
        }
        tokens_.push_back(std::move(t));
        // next_token__ has already moved pos_ past the token, so the next literal run starts
        // there.
        run_begin_ = run_end_ = pos_;
    }

    static token_ptr date_part(datetime_part_enum part, size_t count) {
        return std::make_unique<datetime_token_t>(token_kind_enum::date_part, part, int32_t(count));
    }
    static token_ptr time_part(datetime_part_enum part, size_t count) {
        return std::make_unique<datetime_token_t>(token_kind_enum::time_part, part, int32_t(count));
    }

    // The token at the current position, or null for an ordinary character (which
    // has then joined the pending literal run).
    token_ptr next_token__() {
        size_t next = pos_;
        // The order matters: without the earlier tests "General" would start as a run of g, and
        // the M of "AM/PM" would be read as a month.
        token_ptr t = bracket__(pos_, next);
        if (!t) t = general__(pos_, next);
        if (!t) t = single__(pos_, next);
        if (!t) t = ampm__(pos_, next);
        if (!t) {
            // Letter runs, after up to two a's that begin no AM/PM marker.
            const size_t a_count = count_ci(pos_, 'a');
            if (a_count >= 3) {
                next = pos_ + a_count;
                t = time_part(datetime_part_enum::aaa, a_count == 3 ? 3 : 4);
            } else {
                // p may be the end of the code, as for a final "a"; both calls below test for that
                // and return null.
                const size_t p = pos_ + a_count;
                t = letter_run__(p, next);
                if (!t) t = later_item__(p, next);
                if (!t && a_count > 0) {
                    // The a's and the one byte after them (if any) are literal text.
                    pos_ = run_end_ = std::min(p + 1, size());
                    return nullptr;
                }
            }
        }
        if (!t) {
            // The run grows byte by byte and may stand inside a multi-byte character for a while;
            // check_literal judges whole characters once the run is flushed.
            pos_ = run_end_ = pos_ + 1;
            return nullptr;
        }
        pos_ = next;
        return t;
    }

    // "[" ... "]": a bracket symbol holding the text between.
    token_ptr bracket__(size_t p, size_t& next) const {
        if (code_[p] != '[') return nullptr;
        const size_t close = find_from(']', p + 1, next_bracket_);
        // An unclosed "[" is no error: it ends up as literal text.
        if (close == std::string_view::npos) return nullptr;
        next = close + 1;
        return std::make_unique<symbol_token_t>(symbol_enum::bracket, std::string(code_.substr(p + 1, close - p - 1)));
    }

    token_ptr general__(size_t p, size_t& next) const {
        if (!starts_with_ci(p, "general")) return nullptr;
        next = p + 7;
        return std::make_unique<token_t>(token_kind_enum::general);
    }

    token_ptr single__(size_t p, size_t& next) const {
        token_ptr t;
        switch (code_[p]) {
        case '0': t = std::make_unique<digit_token_t>(digit_enum::zero); break;
        case '#': t = std::make_unique<digit_token_t>(digit_enum::hash); break;
        case '?': t = std::make_unique<digit_token_t>(digit_enum::question); break;
        // These symbols carry no text; symbols_to_literals__ supplies it if the section turns out
        // to be text or literal.
        case '.': t = std::make_unique<symbol_token_t>(symbol_enum::dot, std::string()); break;
        case '%': t = std::make_unique<symbol_token_t>(symbol_enum::percent, std::string()); break;
        case ',': t = std::make_unique<symbol_token_t>(symbol_enum::comma, std::string()); break;
        case '/': t = std::make_unique<token_t>(token_kind_enum::fraction_slash); break;
        case ';': t = std::make_unique<token_t>(token_kind_enum::section_separator); break;
        case '@': t = std::make_unique<token_t>(token_kind_enum::text_placeholder); break;
        default: return nullptr;
        }
        next = p + 1;
        return t;
    }

    token_ptr ampm__(size_t p, size_t& next) const {
        struct marker { std::string_view text; datetime_part_enum part; };
        static constexpr std::array<marker, 4> exact{{
            {"a/p", datetime_part_enum::ampm_a_p},
            {"A/p", datetime_part_enum::ampm_A_p},
            {"a/P", datetime_part_enum::ampm_a_P},
            {"A/P", datetime_part_enum::ampm_A_P},
        }};
        // These four are compared with case because each spelling has its own part, whereas
        // "am/pm" below matches in either case and gives a single part.
        for (const marker& m : exact) {
            if (starts_with(p, m.text)) {
                next = p + m.text.size();
                return time_part(m.part, 0);
            }
        }
        if (starts_with_ci(p, "am/pm")) {
            next = p + 5;
            return time_part(datetime_part_enum::ampm_am_pm, 0);
        }
        static constexpr std::string_view cjk = "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88";
        if (starts_with(p, cjk)) {
            next = p + cjk.size();
            return time_part(datetime_part_enum::ampm_cjk, 0);
        }
        return nullptr;
    }

    // Runs of b, e, g, y, m, d, h or s at p.
    token_ptr letter_run__(size_t p, size_t& next) {
        if (p >= size()) return nullptr;
        if (size_t n = count_ci(p, 'b')) {
            next = p + n;
            return date_part(datetime_part_enum::b, n <= 2 ? 2 : 4);
        }
        // Just the lower-case e makes an era run, which lets "E+" and "E-" pass on to later_item__
        // as exponents.
        if (size_t n = count_exact(p, 'e')) {
            next = p + n;
            return date_part(datetime_part_enum::era, n == 1 ? 1 : 2);
        }
        if (size_t n = count_ci(p, 'g')) {
            next = p + n;
            return time_part(datetime_part_enum::g, std::min<size_t>(n, 3));
        }
        if (size_t n = count_ci(p, 'y')) {
            next = p + n;
            last_run_ = last_run_enum::year;
            return date_part(datetime_part_enum::year, n <= 2 ? 2 : 4);
        }
        if (size_t n = count_ci(p, 'm')) {
            next = p + n;
            // Three or more m's start as a month even after an hour run, and last_run_ stays as it
            // was. Lengths 3 to 5 are kept, and longer runs count as 4.
            if (n >= 3) return date_part(datetime_part_enum::month, n <= 5 ? n : 4);
            // One or two m's after an hour run are minutes. The reset lets a single m run claim
            // the hour: in "h:mm mm" the first is a minute and the second a month.
            const bool minute = last_run_ == last_run_enum::hour;
            last_run_ = last_run_enum::none;
            return minute ? time_part(datetime_part_enum::minute, n) : date_part(datetime_part_enum::month, n);
        }
        if (size_t n = count_ci(p, 'd')) {
            next = p + n;
            last_run_ = last_run_enum::day;
            return date_part(datetime_part_enum::day, std::min<size_t>(n, 4));
        }
        if (size_t n = count_ci(p, 'h')) {
            next = p + n;
            last_run_ = last_run_enum::hour;
            return time_part(datetime_part_enum::hour, n == 1 ? 1 : 2);
        }
        if (size_t n = count_ci(p, 's')) {
            next = p + n;
            // In "mm:ss" no hour came first, so mm was emitted as a month; the seconds now show
            // that it means minutes. In "h:mm:ss" the latest entry is a minute already and nothing
            // changes.
            turn_month_into_minute__();
            return time_part(datetime_part_enum::second, n == 1 ? 1 : 2);
        }
        return nullptr;
    }

    // Seconds follow minutes: walking back over the tokens so far, the latest month
    // becomes a minute, unless a minute (of either kind) comes first, or the last run
    // was a year or day (then the walk stops at the first date part it meets).
    void turn_month_into_minute__() {
        // A year or day run after the month ties it to a date: "mm/dd ss" keeps its month.
        if (last_run_ == last_run_enum::year || last_run_ == last_run_enum::day) return;
        if (month_or_minute_ == npos) return;
        // The cast holds because emit__ records the index of date-time tokens and no others.
        auto& dt = as_datetime(*tokens_[month_or_minute_]);
        // The part changes but the kind does not, so later code must expect a date_part token that
        // names a minute, as num_fmt_t::datetime_shown does.
        if (dt.part == datetime_part_enum::month) dt.part = datetime_part_enum::minute;
    }

    // "E+" / "E-", an escaped, fill or skip character, or quoted text at p.
    token_ptr later_item__(size_t p, size_t& next) const {
        if (p >= size()) return nullptr;
        const char c = code_[p];
        if (ascii_lower(c) == 'e' && p + 1 < size() && (code_[p + 1] == '+' || code_[p + 1] == '-')) {
            next = p + 2;
            return std::make_unique<token_t>(token_kind_enum::exponent);
        }
        if (c == '\\' || c == '*' || c == '_') return hold_literal(p, next);
        if (c == '"') {
            const size_t close = find_from('"', p + 1, next_quote_);
            // A quote without a partner becomes ordinary literal text.
            if (close == std::string_view::npos) return nullptr;
            check_literal(p, close);
            next = close + 1;
            // The quotes are dropped. An empty pair still yields a token, so a section holding
            // just that pair is literal and not empty.
            return std::make_unique<literal_token_t>(std::string(code_.substr(p + 1, close - p - 1)));
        }
        return nullptr;
    }

    // "\", "*" or "_" at p and the one UTF-8 character after it.
    token_ptr hold_literal(size_t p, size_t& next) const {
        if (p + 1 >= size()) throw numfmt_error(invalid_character);
        // The length covers the whole character, so a multi-byte one is not split. For "_)" the
        // token is a skip_width holding ")".
        const size_t len = utf8_length(p + 1, size());
        if (len == 0) throw numfmt_error(invalid_character);
        const token_kind_enum kind = code_[p] == '\\' ? token_kind_enum::literal
                                     : code_[p] == '*' ? token_kind_enum::fill
                                                       : token_kind_enum::skip_width;
        next = p + 1 + len;
        return std::make_unique<literal_token_t>(std::string(code_.substr(p + 1, len)), kind);
    }
};

// Groups tokens into sections and builds each section's rule.
class CParser {
public:
    // Parses the tokens; false when the code is invalid.
    bool run(token_list& tokens, section_list& out, bool& has_text_placeholder) {
        // parse_bracket__ writes into current_, so a section must exist before the first token is
        // read.
        current_ = std::make_unique<section_t>();
        for (token_ptr& t : tokens) {
            if (!parse_token__(t)) return false;
        }
        // The last section has no separator to close it, and it is added just when it holds
        // tokens: "0;" yields one section, while "0;;" yields two, the second of them empty.
        if (!section_tokens_.empty() && !push_section()) return false;
        has_text_placeholder = text_placeholder_seen_;
        out = std::move(sections_);
        return true;
    }

private:
    token_list section_tokens_;
    section_list sections_;
    section_ptr current_;
    // What the section being built has met so far; push_section picks the rule from these flags.
    bool general_ = false, digits_ = false, fraction_ = false, exponent_ = false;
    bool date_ = false, time_ = false, text_ = false, literal_ = false;
    datetime_part_enum last_bracket_time_ = datetime_part_enum::none;
    // Not cleared between sections, so a code may hold one "@" in total. The check of four-section
    // codes in impl::parse needs it as well.
    bool text_placeholder_seen_ = false;

    static datetime_part_enum bracket_time_part(std::string_view text) {
        if (text.empty()) return datetime_part_enum::none;
        const char c = ascii_lower(text.front());
        if (c != 'h' && c != 'm' && c != 's') return datetime_part_enum::none;
        // The item must repeat a single letter: "[hh]" means total hours, while "[Magenta]" starts
        // with m but goes on to the later readings.
        if (!std::all_of(text.begin(), text.end(), [c](char x) { return ascii_lower(x) == c; })) {
            return datetime_part_enum::none;
        }
        return c == 'h' ? datetime_part_enum::hours_total
               : c == 'm' ? datetime_part_enum::minutes_total
                          : datetime_part_enum::seconds_total;
    }

    // A bracket item; true with `keep` set when the token goes on as a locale token.
    bool parse_bracket__(token_ptr& t, bool& keep) {
        keep = false;
        // The readings are tried in turn and the first that fits wins; text that fits none is
        // dropped without making the code invalid. A second condition or colour in a section
        // replaces the first, but a second international item is refused.
        const std::string& text = as_symbol(*t).text;
        if (const auto part = bracket_time_part(text); part != datetime_part_enum::none) {
            section_tokens_.push_back(
                std::make_unique<datetime_token_t>(token_kind_enum::time_part, part, int32_t(text.size())));
            time_ = true;
            last_bracket_time_ = part;
        } else if (auto c = condition_t::parse(text)) {
            current_->condition = std::move(c);
        } else if (auto col = color_t::parse(text)) {
            current_->color = std::move(col);
        } else if (auto i = international_t::parse(text)) {
            if (current_->international) return false;
            current_->international = std::move(i);
            // As a locale token it is no longer a symbol, so symbols_to_literals__ does not turn
            // it into visible text.
            t->kind = token_kind_enum::locale;
            keep = true;
        } else if (auto s = switch_t::parse(text)) {
            current_->switch_ = std::move(s);
        }
        return true;
    }

    bool parse_token__(token_ptr& t) {
        switch (t->kind) {
        case token_kind_enum::symbol:
            if (as_symbol(*t).sub_kind == symbol_enum::bracket) {
                bool keep = false;
                if (!parse_bracket__(t, keep)) return false;
                if (!keep) return true;
            }
            break;
        case token_kind_enum::general: general_ = true; break;
        case token_kind_enum::digit: digits_ = true; break;
        case token_kind_enum::fraction_slash: fraction_ = true; break;
        case token_kind_enum::exponent: exponent_ = true; break;
        case token_kind_enum::time_part: time_ = true; break;
        case token_kind_enum::literal: literal_ = true; break;
        case token_kind_enum::date_part: {
            auto& dt = as_datetime(*t);
            // The tokenizer does not look inside brackets, so the mm of "[h]:mm" arrives as a
            // month; the bracket item met earlier makes it a minute.
            if (dt.part == datetime_part_enum::month && last_bracket_time_ != datetime_part_enum::none) {
                dt.part = datetime_part_enum::minute;
                time_ = true;
            } else {
                date_ = true;
            }
            break;
        }
        case token_kind_enum::text_placeholder:
            if (text_placeholder_seen_) return false;
            text_placeholder_seen_ = true;
            text_ = true;
            break;
        case token_kind_enum::section_separator:
            return push_section();
        default:
            break;
        }
        // Date and time items cannot stand with General or "@", nor General with "@". Digits
        // beside General are refused later, in push_section.
        if (((date_ || time_) && (general_ || text_)) || (general_ && text_)) return false;
        section_tokens_.push_back(std::move(t));
        return true;
    }

    // Symbols of a text or literal section become literal text.
    void symbols_to_literals__() {
        for (token_ptr& t : section_tokens_) {
            if (t->kind != token_kind_enum::symbol) continue;
            const auto& s = as_symbol(*t);
            // The text is copied out before the assignment below, which destroys the token that s
            // refers to.
            std::string text = s.sub_kind == symbol_enum::comma     ? ","
                               : s.sub_kind == symbol_enum::percent ? "%"
                               : s.sub_kind == symbol_enum::dot     ? "."
                                                                    : s.text;
            t = std::make_unique<literal_token_t>(std::move(text));
        }
    }

    rule_ptr parse_literal() { return std::make_unique<rule_base_t>(rule_kind_enum::literal, std::move(section_tokens_)); }
    rule_ptr parse_text() { return std::make_unique<rule_base_t>(rule_kind_enum::text, std::move(section_tokens_)); }

    // Closes the section being built; false when the code is invalid.
    bool push_section() {
        rule_ptr rule;
        // Two semicolons in a row, as in "0;;0", lead here. The empty rule makes this a section of
        // its own, so the ones after it keep their positions for the choice by sign.
        if (section_tokens_.empty()) {
            rule = std::make_unique<rule_base_t>(rule_kind_enum::empty);
        } else if (date_ || time_) {
            // Dates are tested before digits and fractions because they share characters: the
            // slash of "m/d/yyyy" sets fraction_, and the final zero of "mm:ss.0" sets digits_.
            rule = datetime_rule_t::parse(section_tokens_);
        } else if (digits_) {
            if (general_) return false;
            // When a section has both a slash and an exponent, the slash decides.
            if (fraction_) rule = fraction_rule_t::parse(section_tokens_);
            else if (exponent_) rule = exponential_rule_t::parse(section_tokens_);
            else rule = number_rule_t::parse(section_tokens_);
        } else if (general_) {
            if (fraction_ || exponent_) return false;
            rule = std::make_unique<rule_base_t>(rule_kind_enum::general, std::move(section_tokens_));
        } else if (fraction_) {
            rule = fraction_rule_t::parse(section_tokens_);
        } else if (exponent_) {
            rule = exponential_rule_t::parse(section_tokens_);
        } else if (text_ || literal_) {
            symbols_to_literals__();
            rule = text_ ? parse_text() : parse_literal();
        }
        // The rule is also null when no flag was set: a code of just "%" has one symbol token that
        // fits no branch, and is invalid.
        if (!rule) return false;
        current_->kind = section_kind_of(rule->kind);
        current_->rule = std::move(rule);
        sections_.push_back(std::move(current_));
        // The move above left current_ null, and the next bracket item needs a section to write
        // into.
        current_ = std::make_unique<section_t>();
        section_tokens_.clear();
        general_ = digits_ = fraction_ = exponent_ = date_ = time_ = literal_ = false;
        return true;
    }
};

}  // namespace

section_t::section_t() = default;
section_t::~section_t() = default;

// Date, time, literal and empty sections count as number sections too; text alone is excluded.
bool section_t::is_number_section() const { return rule_kind() != rule_kind_enum::text; }

section_kind_enum section_kind_of(rule_kind_enum rule) {
    switch (rule) {
    case rule_kind_enum::general: return section_kind_enum::general;
    case rule_kind_enum::number: return section_kind_enum::number;
    case rule_kind_enum::text: return section_kind_enum::text;
    case rule_kind_enum::error: return section_kind_enum::error;
    // Dates, times, exponentials, literals and empty sections fall together here; rule_kind still
    // tells them apart.
    default: return section_kind_enum::other;
    }
}

struct number_format_t::impl {
    std::string code;
    section_list sections;
    bool parsed = false;

    void parse();
    int32_t get_format_type(double value) const;
};

void number_format_t::impl::parse() {
    if (code.empty() || parsed) return;
    token_list tokens = CTokenizer(code).run();
    section_list built;
    bool has_text_placeholder = false;
    // Set after tokenizing, which may throw, and before the checks, so a refused code is not
    // parsed again.
    parsed = true;
    // From here on a plain return means an invalid code: sections stays empty and is_valid reports
    // false.
    if (!CParser().run(tokens, built, has_text_placeholder)) return;
    const size_t n = built.size();
    if (n > 4) return;
    // Four sections need an "@" somewhere or General in fourth place: "0;0;0;@" passes and
    // "0;0;0;0" does not.
    if (n == 4 && !has_text_placeholder && built[3]->kind != section_kind_enum::general) return;
    // The third section takes what the first two leave over, so one with a condition of its own
    // makes the code invalid, unless it is a text section.
    if ((n == 3 || n == 4) && built[2]->is_number_section() && built[2]->condition) return;
    sections = std::move(built);
}

int32_t number_format_t::impl::get_format_type(double value) const {
    if (sections.empty()) return int32_t(rule_kind_enum::none);
    if (sections.front()->kind == section_kind_enum::text) return int32_t(sections.front()->rule_kind());
    for (const section_ptr& s : sections) {
        if (s->condition && s->condition->holds(value)) return int32_t(s->rule_kind());
    }
    // With no condition that holds, the first section answers whatever the sign of the value;
    // num_fmt_t chooses by sign in its own get_value_section.
    return int32_t(sections.front()->rule_kind());
}

number_format_t::number_format_t(std::string_view code) : impl_(std::make_unique<impl>()) {
    impl_->code = std::string(code);
    // A numfmt_error from the tokenizer leaves the constructor, so no object comes into being and
    // impl_ is released on the way out.
    impl_->parse();
}

number_format_t::~number_format_t() = default;

bool number_format_t::is_valid() const {
    // The list is empty for an empty code, for a refused one, and after take_sections.
    return !impl_->sections.empty() && impl_->sections.front()->kind != section_kind_enum::error;
}

const section_list& number_format_t::sections() const { return impl_->sections; }

// The exchange leaves an empty list behind, so is_valid must be asked before the sections are
// taken, as num_fmt_t::add__ does.
section_list number_format_t::take_sections() { return std::exchange(impl_->sections, {}); }

int32_t number_format_t::get_format_type(double value) const { return impl_->get_format_type(value); }

}  // namespace kiv::numfmt
