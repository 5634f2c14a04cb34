#include "MorseAudio/ChangeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <poll.h>

using namespace kestrune;

namespace {

// A keying thread raises while the output's thread listens: however the two interleave, the
// listener is woken after the last raise and sees it, and never sleeps through one.
TEST(ChangeSignal, NoRaiseIsLostBetweenTwoThreads) {
    ChangeSignal signal;
    ASSERT_GE(signal.descriptor(), 0);
    constexpr int raises = 20000;
    std::atomic<int> raised{0};
    std::atomic<bool> done{false};
    std::thread keying([&] {
        for (int n = 1; n <= raises; ++n) {
            raised.store(n);
            signal.raise();
            if (n % 1000 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        done.store(true);
    });
    int seen = 0;
    int wakes = 0;
    while (seen < raises) {
        pollfd wake{signal.descriptor(), POLLIN, 0};
        // Bounded: a lost raise fails the test rather than hanging it.
        ASSERT_EQ(poll(&wake, 1, 5000), 1)
            << "asleep after raise " << raised.load() << ", having seen " << seen;
        ++wakes;
        if (signal.take()) {
            seen = raised.load();
        }
    }
    keying.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(signal.take()) << "nothing raised after the last take";
    // Raises that came while one was pending made no write of their own.
    EXPECT_LT(wakes, raises);
}

} // namespace
