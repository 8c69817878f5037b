#include "common/include/errors.h"

#include <pthread.h>

#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "common/source/xml/xml_text.h"

namespace kiv {

namespace {

// Messages quote names and texts read from files, which may be anything:
// what a client reads back is always UTF-8, each byte that is no part of it
// shown as U+FFFD.
void keep_utf8(std::string& text) {
    const size_t bad = xml::invalid_utf8_offset(text);
    if (bad == std::string::npos) return;
    std::string repaired;
    xml::replace_invalid_utf8(text, bad, repaired);
    text.swap(repaired);
}

}  // namespace

value_error::value_error(const xml_value& source_, std::string problem_, const std::string& what)
    : std::invalid_argument(what), source(source_), problem(std::move(problem_)) {}

value_error::~value_error() = default;

general_error::general_error(std::string message, const source_location& location)
    : message_(std::move(message)),
      where_(make_where(location.file_name(), static_cast<int>(location.line()))) {}

general_error::~general_error() = default;

const char* general_error::what() const noexcept { return message_.c_str(); }

std::string general_error::make_where(const char* file, int line) {
    std::string result;
    const char* base = file ? file : "";
    for (const char* p = base; p && *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    result += base;
    result += ':';
    result += std::to_string(line);
    return result;
}

// What each thread keeps: its own message store, and the store of the
// thread it works for while a worker_scope is open.
struct thread_messages_t {
    runtime_message store;
    runtime_message* forwarded = nullptr;
};

// The message records of all threads. A thread's record is found through a
// thread-specific key whose destructor frees it when the thread ends; the
// records still alive are freed when the library is unloaded. (thread_local
// variables would keep the library loaded after dlclose, or leave the
// leak checker a thread-local block of an unloaded library.)
class message_stores {
public:
    static message_stores& instance() {
        static message_stores stores;
        return stores;
    }

    ~message_stores() {
        pthread_key_delete(key_);
        for (thread_messages_t* record : records_) delete record;
    }
    message_stores(const message_stores&) = delete;
    message_stores& operator=(const message_stores&) = delete;

    // The calling thread's record, made on first use.
    thread_messages_t& own() {
        if (auto* record = static_cast<thread_messages_t*>(pthread_getspecific(key_))) return *record;
        auto* record = new thread_messages_t();
        {
            std::lock_guard lock(mutex_);
            records_.insert(record);
        }
        // Should the key refuse it, the record is freed at unload.
        (void)pthread_setspecific(key_, record);
        return *record;
    }

private:
    message_stores() {
        if (pthread_key_create(&key_, &thread_ended) != 0) throw std::runtime_error("no thread-specific key left");
    }

    static void thread_ended(void* value) {
        auto* record = static_cast<thread_messages_t*>(value);
        message_stores& self = instance();
        {
            std::lock_guard lock(self.mutex_);
            self.records_.erase(record);
        }
        delete record;
    }

    std::mutex mutex_;
    pthread_key_t key_{};
    std::unordered_set<thread_messages_t*> records_;
};

runtime_message& runtime_message::get() {
    thread_messages_t& record = message_stores::instance().own();
    return record.forwarded ? *record.forwarded : record.store;
}

runtime_message::worker_scope::worker_scope(runtime_message& target) {
    thread_messages_t& record = message_stores::instance().own();
    previous_ = record.forwarded;
    record.forwarded = &target;
}

runtime_message::worker_scope::~worker_scope() { message_stores::instance().own().forwarded = previous_; }

void runtime_message::add_msg(const char* text) {
    std::string copy(text ? text : "");
    keep_utf8(copy);
    std::lock_guard lock(mutex_);
    message_.swap(copy);
    if (gathering_) gathering_->note__(message_);
}

void runtime_message::add_msg(std::string& text) {
    keep_utf8(text);
    std::lock_guard lock(mutex_);
    std::string old;
    old.swap(message_);
    message_ = std::move(text);
    text.clear();
    if (gathering_) gathering_->note__(message_);
}

void runtime_message::keep__(std::string& text, message_gathering*& gathering) {
    std::lock_guard lock(mutex_);
    // The text goes aside with its block, which restore__ gives back: the
    // pointer run_msg handed out stays valid.
    text.swap(message_);
    gathering = std::exchange(gathering_, nullptr);
}

void runtime_message::restore__(std::string& text, message_gathering* gathering) {
    std::string replaced;
    std::lock_guard lock(mutex_);
    replaced.swap(message_);
    message_.swap(text);
    gathering_ = gathering;
}

void runtime_message::group__(bool begin) {
    std::lock_guard lock(mutex_);
    if (gathering_) gathering_->group__(begin);
}

message_gathering::message_gathering() {
    runtime_message& store = runtime_message::get();
    std::lock_guard lock(store.mutex_);
    if (store.gathering_) return;
    store.gathering_ = this;
    store_ = &store;
}

message_gathering::~message_gathering() {
    if (!store_) return;
    std::lock_guard lock(store_->mutex_);
    if (store_->gathering_ == this) store_->gathering_ = nullptr;
}

void message_gathering::group__(bool begin) {
    if (begin) {
        if (depth_++ == 0) group_noted_ = false;
    } else if (depth_ > 0) {
        --depth_;
    }
}

void message_gathering::note__(const std::string& text) {
    if (depth_ > 0 && group_noted_) {
        // A group's later message stands for the group.
        if (group_at_ < messages_.size()) messages_[group_at_] = text;
        return;
    }
    group_at_ = messages_.size();
    if (messages_.size() < held_most)
        messages_.push_back(text);
    else
        ++more_;
    if (depth_ > 0) group_noted_ = true;
}

void message_gathering::tell() {
    if (!store_) return;
    std::string joined;
    size_t told = 0;
    size_t left_out = more_;
    const std::string* previous = nullptr;
    for (const std::string& message : messages_) {
        if (previous && *previous == message) continue;
        previous = &message;
        // Past the limit the rest is counted, so the text keeps their order.
        if (++told > 1 && (left_out > more_ || joined.size() + 1 + message.size() > limit)) {
            ++left_out;
            continue;
        }
        if (!joined.empty()) joined += ' ';
        joined += message;
    }
    if (told + more_ < 2) return;
    if (left_out)
        joined += " (" + std::to_string(left_out) + (left_out == 1 ? " more message is" : " more messages are") +
                  " left out.)";
    // The text told is no message of this gathering.
    std::lock_guard lock(store_->mutex_);
    store_->message_ = std::move(joined);
}

std::string runtime_message::text() const {
    std::lock_guard lock(mutex_);
    return message_;
}

}  // namespace kiv
