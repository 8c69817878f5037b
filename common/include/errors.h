// The library's exception family and the process-wide last-message store.
#pragma once

#include <exception>
#include <mutex>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/include/attr_lookup.h"

namespace kiv {

// The throw site of an exception. Compilers whose standard library lacks
// std::source_location (clang 14 over libstdc++ 12, used for fuzzing) get an
// equivalent built on the same compiler builtins.
#if defined(__cpp_lib_source_location)
using source_location = std::source_location;
#else
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             unsigned line = __builtin_LINE()) noexcept {
        source_location loc;
        loc.file_ = file;
        loc.line_ = line;
        return loc;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

// Base of every exception the library throws. `what()` is the message alone;
// `where()` is "<file base name>:<line>" of the throw site.
class general_error : public std::exception {
public:
    // Takes the message over; the location defaults to the throw site.
    explicit general_error(std::string message,
                           const source_location& location = source_location::current());
    ~general_error() override;

    const char* what() const noexcept override;
    const std::string& where() const noexcept { return where_; }

    // The base name of `file` (after the last '/' or '\'), ":" and the line.
    static std::string make_where(const char* file, int line);

private:
    std::string message_;
    std::string where_;
};

#define KIV_DECLARE_ERROR(name)                         \
    class name : public general_error {                 \
    public:                                             \
        using general_error::general_error;             \
    }

KIV_DECLARE_ERROR(mta_error);          // the cell model
KIV_DECLARE_ERROR(loading_error);      // a package or part that cannot be loaded
KIV_DECLARE_ERROR(assigning_error);    // a reader that cannot assign a node
KIV_DECLARE_ERROR(archive_error);      // the zip package
KIV_DECLARE_ERROR(dovan_error);        // internal checks of the package layer
KIV_DECLARE_ERROR(part_container_error);  // the part tree
KIV_DECLARE_ERROR(vantor_error);       // document-level failures
KIV_DECLARE_ERROR(formula_exception);  // the formula engine

namespace numfmt {
KIV_DECLARE_ERROR(numfmt_error);       // number-format codes
}

#undef KIV_DECLARE_ERROR

// A value of a file that the library cannot use: not a number, not a finite
// one, outside the range its attribute allows, or none of the names listed for
// it. `source` is the value as the reader read it: the attribute (or the
// element's text) itself, with its text (null for a value that is missing);
// `problem` says what is wrong with it, as messages word it ("is no number").
// what() is the conversion's own message.
class value_error : public std::invalid_argument {
public:
    value_error(const xml_value& source, std::string problem, const std::string& what);
    ~value_error() override;

    xml_value source;
    std::string problem;
};

struct thread_messages_t;
class message_gathering;

// The last message a failed call leaves for the client: one text per thread,
// so a thread reads what its own calls left. Each message replaces the
// previous one; a success never clears it. A thread's store lives until the
// thread ends or the library is unloaded.
class runtime_message {
public:
    // The calling thread's store, or, inside a worker_scope, the store of the
    // thread the worker runs for.
    static runtime_message& get();

    // Replaces the stored text with a copy of the NUL-terminated `text`.
    void add_msg(const char* text);
    // Replaces the stored text by taking over `text`'s buffer; `text` is left empty.
    void add_msg(std::string& text);

    // The stored text. The pointer stays valid until the next add_msg on this store.
    const char* c_str() const noexcept { return message_.c_str(); }
    // A copy of the stored text, taken under the lock.
    std::string text() const;

    // While it lives, the messages of the thread that made it go to `target`:
    // a worker thread started during a call opens one with the store that
    // get() gave the calling thread, so the caller reads what its workers left.
    class worker_scope {
    public:
        explicit worker_scope(runtime_message& target);
        ~worker_scope();
        worker_scope(const worker_scope&) = delete;
        worker_scope& operator=(const worker_scope&) = delete;

    private:
        runtime_message* previous_;
    };

private:
    friend struct thread_messages_t;
    friend class message_gathering;
    friend class message_keeper;
    friend class message_group;
    runtime_message() = default;
    // message_keeper's two ends, each under one lock: takes the text (its
    // block too, which run_msg may have handed out) and the gathering away;
    // puts both back.
    void keep__(std::string& text, message_gathering*& gathering);
    void restore__(std::string& text, message_gathering* gathering);
    void group__(bool begin);
    mutable std::mutex mutex_;
    std::string message_;
    message_gathering* gathering_ = nullptr;
};

// Leaves `text` in the last-message store.
inline void add_msg(const char* text) { runtime_message::get().add_msg(text); }
inline void add_msg_text(std::string text) { runtime_message::get().add_msg(text); }

// Leaves `message` in the last-message store and answers false: the end of a
// check that refuses an operation.
inline bool refuse(const char* message) {
    add_msg(message);
    return false;
}

// Keeps the last message as it was while work on the side (parsing a
// formula's text anew, say) leaves messages of its own, which are no
// messages of an open gathering either.
class message_keeper {
public:
    message_keeper() : store_(runtime_message::get()) { store_.keep__(saved_, gathering_); }
    ~message_keeper() { store_.restore__(saved_, gathering_); }
    message_keeper(const message_keeper&) = delete;
    message_keeper& operator=(const message_keeper&) = delete;

private:
    runtime_message& store_;
    std::string saved_;
    message_gathering* gathering_ = nullptr;
};

// Gathers the messages that one long call (a load, which reads many parts)
// leaves on the calling thread's store, so that its end can tell them all:
// each message in the order left, the same text twice in a row once, and
// the messages left while a message_group lives (one part's reading) as the
// last of them. A gathering opened while another is open on the store
// gathers nothing. Made and destroyed on one thread.
class message_gathering {
public:
    message_gathering();
    ~message_gathering();
    message_gathering(const message_gathering&) = delete;
    message_gathering& operator=(const message_gathering&) = delete;

    // With more than one message gathered, leaves them in the store joined by
    // spaces: the first, then as many of the next as keep the text within
    // `limit` bytes, then "(N more messages are left out.)". One message or
    // none leaves the store as it is.
    void tell();

    // The bytes of the joined messages that tell keeps whole.
    static constexpr size_t limit = 4000;

private:
    friend class runtime_message;
    // Takes one message (under the store's lock).
    void note__(const std::string& text);
    void group__(bool begin);

    // The messages held whole; those past them are only counted.
    static constexpr size_t held_most = 256;

    runtime_message* store_ = nullptr;  // null: another gathering is open
    std::vector<std::string> messages_;
    size_t more_ = 0;                  // messages past held_most
    int depth_ = 0;                    // groups open
    bool group_noted_ = false;         // the open group has its message
    size_t group_at_ = 0;              // its place in messages_ (past the end: counted in more_)
};

// While it lives, the messages left on the calling thread's store count as
// one message of an open gathering, the last of them; nothing without one.
class message_group {
public:
    message_group() { runtime_message::get().group__(true); }
    ~message_group() { runtime_message::get().group__(false); }
    message_group(const message_group&) = delete;
    message_group& operator=(const message_group&) = delete;
};

}  // namespace kiv
