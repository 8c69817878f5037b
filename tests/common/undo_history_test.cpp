/*
 * Tests an undo history that executes a command when it is pushed, reverts it on undo and executes
 * it again on redo. The commands here write each execution, revert and destruction into a log, so
 * one comparison shows both the order of calls and the moment a command is released. A recorded
 * callback shows which operations report the undo and redo state. Further commands call back into
 * the history from inside, or count their effects while several threads share one history.
 */
#include "common/include/undo_history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using log_t = std::vector<std::string>;

// A command that writes what happens to it into a shared log.
class logged_command : public undo::undo_command_base {
public:
    logged_command(std::string name, log_t& log, bool succeeds = true)
        : name_(std::move(name)), log_(log), succeeds_(succeeds) {}
    // Logging the destruction makes a release visible, and its place in the log shows whether it
    // came before or after other calls.
    ~logged_command() override { log_.push_back("~" + name_); }
    bool execute() override {
        log_.push_back("do " + name_);
        return succeeds_;
    }
    void revert() override { log_.push_back("undo " + name_); }
    void set_succeeds(bool succeeds) { succeeds_ = succeeds; }

private:
    std::string name_;
    log_t& log_;
    bool succeeds_;
};

class UndoHistory : public ::testing::Test {
protected:
    // The log outlives the history, whose commands write into it when released.
    log_t log;
    std::vector<std::pair<bool, bool>> calls;
    undo::undo_manager history;

    void watch() {
        // The pair holds whether undo and then redo is possible; one entry is added for each
        // report, so missing and surplus reports both show.
        history.set_undo_aware_func([this](bool u, bool r) { calls.emplace_back(u, r); });
    }
    // The history takes the pointer by reference and empties it on success. A refused command
    // stays in the caller's pointer, so a test that expects a refusal makes its own call instead
    // of using this helper.
    void push(const std::string& name) {
        std::unique_ptr<undo::undo_command_base> cmd = std::make_unique<logged_command>(name, log);
        ASSERT_TRUE(history.push(cmd));
        ASSERT_EQ(cmd, nullptr);
    }
};

using flags = std::vector<std::pair<bool, bool>>;

TEST_F(UndoHistory, RefusedCommandStaysWithTheCaller) {
    watch();
    std::unique_ptr<undo::undo_command_base> cmd = std::make_unique<logged_command>("a", log, false);
    EXPECT_FALSE(history.push(cmd));
    EXPECT_NE(cmd, nullptr);
    EXPECT_EQ(history.size(), 0u);
    EXPECT_TRUE(calls.empty());
    std::unique_ptr<undo::undo_command_base> none;
    EXPECT_FALSE(history.push(none));
}

TEST_F(UndoHistory, CallbackOnPushUndoAndRedo) {
    watch();
    push("a");
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(calls, (flags{{true, false}, {false, true}}));
    EXPECT_TRUE(history.can_redo());
    EXPECT_FALSE(history.can_undo());

    calls.clear();
    push("b");  // releases the undone a
    // The second undo finds nothing and makes no report, whereas the failed redo below does
    // report. That is why five calls after the clear leave only four entries.
    EXPECT_TRUE(history.undo() && history.undo() == false);
    EXPECT_TRUE(history.redo());
    EXPECT_FALSE(history.redo());  // nothing to redo: the state is reported again
    EXPECT_EQ(calls, (flags{{true, false}, {false, true}, {true, false}, {true, false}}));
    // The undone a is released only after b has executed, so a command that fails to execute need
    // not cost the caller the redo list.
    EXPECT_EQ(log, (log_t{"do a", "undo a", "do b", "~a", "undo b", "do b"}));
}

TEST_F(UndoHistory, NewHistoryUndoesNothingAndRedoOnlyReports) {
    watch();
    // Only the redo accounts for the single entry expected below.
    EXPECT_FALSE(history.undo());
    EXPECT_FALSE(history.redo());
    EXPECT_EQ(calls, (flags{{false, false}}));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(history.capacity(), 100u);
}

TEST_F(UndoHistory, CursorWalksBothEnds) {
    push("a");
    push("b");
    // Undo everything, then redo everything: the oldest command comes back too.
    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.undo());
    EXPECT_FALSE(history.undo());
    EXPECT_TRUE(history.redo());
    EXPECT_TRUE(history.redo());
    EXPECT_FALSE(history.redo());
    // After a redo attempt at the newest command, undo still works.
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(log, (log_t{"do a", "do b", "undo b", "undo a", "do a", "do b", "undo b"}));
    EXPECT_TRUE(history.can_undo());
    EXPECT_TRUE(history.can_redo());
}

TEST_F(UndoHistory, PushAfterUndoReleasesTheUndoneCommands) {
    push("a");
    push("b");
    EXPECT_TRUE(history.undo());
    push("c");
    EXPECT_EQ(history.size(), 2u);
    EXPECT_FALSE(history.can_redo());
    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(log, (log_t{"do a", "do b", "undo b", "do c", "~b", "undo c", "undo a"}));
}

TEST_F(UndoHistory, FailedRedoLeavesTheCommandUndone) {
    // The raw pointer lets the test change the result after the history has taken ownership. It
    // stays valid only while the history keeps the command.
    auto* raw = new logged_command("a", log);
    std::unique_ptr<undo::undo_command_base> cmd(raw);
    ASSERT_TRUE(history.push(cmd));
    EXPECT_TRUE(history.undo());
    raw->set_succeeds(false);
    // A redo that fails must not move the cursor: the command remains redoable, and the next
    // attempt succeeds once it is allowed to.
    EXPECT_FALSE(history.redo());
    EXPECT_TRUE(history.can_redo());
    EXPECT_FALSE(history.can_undo());
    raw->set_succeeds(true);
    EXPECT_TRUE(history.redo());
    EXPECT_TRUE(history.can_undo());
}

TEST_F(UndoHistory, CapacityDropsTheOldest) {
    for (int i = 0; i < 101; ++i) push(std::to_string(i));
    EXPECT_EQ(history.size(), 100u);
    // Entries 0 to 100 are the 101 executions, so index 101 is the first thing logged after the
    // last of them.
    EXPECT_EQ(log[101], "~0");  // released before the 101st is stored

    log_t small_log;
    // Declared after its log, so it is destroyed first and its commands can still write their
    // release.
    undo::undo_manager small;
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<undo::undo_command_base> cmd = std::make_unique<logged_command>("s" + std::to_string(i), small_log);
        small.push(cmd);
    }
    small_log.clear();
    small.set_undo_count(3);
    EXPECT_EQ(small.size(), 3u);
    // Of five commands the newest three stay. The two dropped ones go from the newer to the older,
    // s1 before s0.
    EXPECT_EQ(small_log, (log_t{"~s1", "~s0"}));
    while (small.undo()) {}
    EXPECT_EQ(small_log, (log_t{"~s1", "~s0", "undo s4", "undo s3", "undo s2"}));
    small.set_undo_count(100);
}

TEST_F(UndoHistory, ShrinkingKeepsTheCursorOnTheSameCommand) {
    for (const char* name : {"a", "b", "c", "d"}) push(name);
    EXPECT_TRUE(history.undo());  // d undone
    // The limit counts undone commands too: of a, b, c and d, the last two remain, with the cursor
    // still between them. One undo therefore reaches c and the next finds nothing.
    history.set_undo_count(2);    // keeps c (done) and d (undone)
    EXPECT_TRUE(history.can_redo());
    EXPECT_TRUE(history.undo());
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(log.back(), "undo c");
    history.set_undo_count(0);    // nothing can be undone or redone any more
    EXPECT_EQ(history.size(), 0u);
    EXPECT_FALSE(history.can_redo());
}

TEST_F(UndoHistory, CapacityZeroRecordsNothing) {
    history.set_undo_count(0);
    watch();
    // The push still succeeds and takes the pointer, so the helper's checks hold even though
    // nothing is stored. The callback reports that neither undo nor redo is possible.
    push("a");  // executed and released at once
    EXPECT_EQ(history.size(), 0u);
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(log, (log_t{"do a", "~a"}));
    EXPECT_EQ(calls, (flags{{false, false}}));
}

// A command that tries to use the history from inside.
class reentrant_command : public undo::undo_command_base {
public:
    explicit reentrant_command(undo::undo_manager& h) : history_(h) {}
    // The inner push has to be refused before its command executes, since that command would push
    // another one in turn without end.
    bool execute() override {
        inner_can_undo = history_.can_undo();
        std::unique_ptr<undo::undo_command_base> other = std::make_unique<reentrant_command>(history_);
        inner_push = history_.push(other);
        return true;
    }
    void revert() override { inner_undo = history_.undo(); }
    // The results start as true, so a false read by the test proves that the inner call was made
    // and returned false.
    bool inner_can_undo = true;
    bool inner_push = true;
    bool inner_undo = true;

private:
    undo::undo_manager& history_;
};

TEST_F(UndoHistory, CommandsMayReadButNotChangeTheHistory) {
    auto* raw = new reentrant_command(history);
    std::unique_ptr<undo::undo_command_base> cmd(raw);
    ASSERT_TRUE(history.push(cmd));
    // The command is not yet recorded while it executes, so there is nothing to undo at that
    // moment.
    EXPECT_FALSE(raw->inner_can_undo);
    EXPECT_FALSE(raw->inner_push);
    EXPECT_TRUE(history.undo());
    EXPECT_FALSE(raw->inner_undo);
    EXPECT_EQ(history.size(), 1u);
}

// Tracks whether it is in effect, for use from many threads.
struct effect_counters {
    std::atomic<int> in_effect{0};  // commands executed and not reverted
    std::atomic<int> retired{0};    // commands released while in effect
    std::atomic<int> misuse{0};     // execute while in effect or revert while not
};

class counting_command : public undo::undo_command_base {
public:
    explicit counting_command(effect_counters& c) : counters_(c) {}
    // A command that was undone and then released is inactive and not counted. One released while
    // active was dropped from the old end, and its effect can no longer be reverted.
    ~counting_command() override {
        if (active_) ++counters_.retired;
    }
    bool execute() override {
        if (active_) ++counters_.misuse;
        active_ = true;
        ++counters_.in_effect;
        return true;
    }
    void revert() override {
        if (!active_) ++counters_.misuse;
        active_ = false;
        --counters_.in_effect;
    }

private:
    effect_counters& counters_;
    // A plain bool, not an atomic: the test relies on the history running its commands one at a
    // time, even when calls come from several threads.
    bool active_ = false;
};

TEST_F(UndoHistory, SafeFromManyThreads) {
    effect_counters counters;
    {
        undo::undo_manager shared;
        shared.set_undo_count(50);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    // Each thread goes through two pushes, an undo and a redo, and the offset t
                    // starts each at a different point of that cycle, so different operations
                    // meet.
                    switch ((i + t) % 4) {
                        case 0:
                        case 1: {
                            std::unique_ptr<undo::undo_command_base> cmd = std::make_unique<counting_command>(counters);
                            shared.push(cmd);
                            break;
                        }
                        case 2: shared.undo(); break;
                        default: shared.redo(); break;
                    }
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_LE(shared.size(), 50u);
        while (shared.undo()) {}
        // Only the commands dropped as the oldest are still in effect.
        EXPECT_EQ(counters.in_effect.load(), counters.retired.load());
    }
    // Read after the history is destroyed, so its whole life is covered.
    EXPECT_EQ(counters.misuse.load(), 0);
}

TEST(UndoManagerInstance, IsOneObject) {
    EXPECT_EQ(&undo::undo_manager::instance(), &undo::undo_manager::instance());
}

}  // namespace
