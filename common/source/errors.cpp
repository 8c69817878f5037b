#include "common/include/errors.h"

#include <pthread.h>

#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace kiv {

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

// The message stores of all threads. A thread's store is found through a
// thread-specific key whose destructor frees it when the thread ends; the
// stores still alive are freed when the library is unloaded. (A thread_local
// object with a destructor would keep the library loaded after dlclose.)
class message_stores {
public:
    static message_stores& instance() {
        static message_stores stores;
        return stores;
    }

    ~message_stores() {
        pthread_key_delete(key_);
        for (runtime_message* store : stores_) delete store;
    }
    message_stores(const message_stores&) = delete;
    message_stores& operator=(const message_stores&) = delete;

    // The calling thread's store, made on first use.
    runtime_message& own() {
        if (auto* store = static_cast<runtime_message*>(pthread_getspecific(key_))) return *store;
        auto* store = new runtime_message();
        {
            std::lock_guard lock(mutex_);
            stores_.insert(store);
        }
        // Should the key refuse it, the store is freed at unload.
        (void)pthread_setspecific(key_, store);
        return *store;
    }

private:
    message_stores() {
        if (pthread_key_create(&key_, &thread_ended) != 0) throw std::runtime_error("no thread-specific key left");
    }

    static void thread_ended(void* value) {
        auto* store = static_cast<runtime_message*>(value);
        message_stores& self = instance();
        {
            std::lock_guard lock(self.mutex_);
            self.stores_.erase(store);
        }
        delete store;
    }

    std::mutex mutex_;
    pthread_key_t key_{};
    std::unordered_set<runtime_message*> stores_;
};

namespace {

// The store a worker_scope sends this thread's messages to; null outside one.
thread_local runtime_message* forwarded_store = nullptr;

}  // namespace

runtime_message& runtime_message::get() {
    if (forwarded_store) return *forwarded_store;
    return message_stores::instance().own();
}

runtime_message::worker_scope::worker_scope(runtime_message& target) noexcept : previous_(forwarded_store) {
    forwarded_store = &target;
}

runtime_message::worker_scope::~worker_scope() { forwarded_store = previous_; }

void runtime_message::add_msg(const char* text) {
    std::lock_guard lock(mutex_);
    message_.clear();
    message_.assign(text ? text : "");
}

void runtime_message::add_msg(std::string& text) {
    std::lock_guard lock(mutex_);
    std::string old;
    old.swap(message_);
    message_ = std::move(text);
    text.clear();
}

std::string runtime_message::text() const {
    std::lock_guard lock(mutex_);
    return message_;
}

}  // namespace kiv
