#pragma once
// Waiting for a condition instead of for a guessed time: the suite runs on
// shared, throttled machines where any fixed pause can be too short.
#include <sys/types.h>

#include <chrono>
#include <thread>

namespace tbtest {

// Deadlines far beyond any healthy wait: they only end a wait that never ends.
constexpr std::chrono::seconds kPatience {60};

// Looks at `done` until it holds (true) or `patience` has passed (false),
// running `between` after each look that fails: a turn of an event loop the
// condition needs served, say.
template <class F, class G> bool serveUntil(F done, G between, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        between();
    }
    return true;
}

// Polls `done` every `poll` until it holds (true) or `patience` has passed
// (false). A condition that costs the machine work (a round trip to a
// server, a look at the screen) wants a longer poll.
template <class F>
bool waitUntil(F done, std::chrono::milliseconds patience = kPatience,
    std::chrono::milliseconds poll = std::chrono::milliseconds(1))
{
    return serveUntil(
        done, [poll] { std::this_thread::sleep_for(poll); }, patience);
}

// The calling thread's id in the kernel, for another thread to watch it.
pid_t threadId();

// True once thread `tid` of this process sleeps in the kernel (on a lock, a
// sleep or a wait) or has ended: what a test needs to know that a thread is
// held back rather than merely not scheduled yet. False after `patience`.
bool waitUntilBlocked(pid_t tid, std::chrono::milliseconds patience = kPatience);

}  // namespace tbtest
