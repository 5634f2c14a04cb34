#include "MorseAudio/SoundCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stop_token>
#include <thread>
#include <vector>

#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Every allocation made through operator new on a thread that is counting is counted, so a test
// can show that the render path allocates nothing.
namespace {
std::atomic<long> g_allocations{0};
thread_local bool t_counting = false;
int* volatile g_sink = nullptr; // keeps the counter's own check from being optimised away
} // namespace

void* operator new(std::size_t size) {
    if (t_counting) {
        g_allocations.fetch_add(1);
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The non-throwing forms (std::stable_sort's scratch buffer uses them) must come from the same
// heap as the deletes below, or a sanitizer reports every such pair as a mismatch.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counting) {
        g_allocations.fetch_add(1);
    }
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

using namespace kestrune;

namespace {

constexpr std::uint64_t second = 1'000'000'000;

// Waits, without sleeping, until `done` holds or five seconds pass.
template <typename Done>
bool waitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

MorseTimeline marksEvery(double spacing, int count) {
    MorseTimeline timeline;
    for (int i = 0; i < count; ++i) {
        timeline.marks.push_back({spacing * i, spacing / 2});
    }
    return timeline;
}

// Drives every path of the renderer: live key, clicks, motor, a playback taken up, stopped and
// replaced, a rate change and a pause between buffers.
void exercise(SoundCore& core, float* buffer, int frames) {
    std::uint64_t host = 100 * second;
    core.setMotor(true);
    for (int round = 0; round < 8; ++round) {
        core.keyDown();
        core.printerTick();
        core.render(buffer, frames, 48000, host);
        core.keyUp();
        core.render(buffer, frames, round % 2 ? 44100 : 48000, host += second / 100);
        if (core.play(marksEvery(0.004, 8), host + second / 50)) {
            core.render(buffer, frames, 48000, host += second / 100);
            core.render(buffer, frames, 96000, host += second / 100);
        }
        if (round == 3) {
            core.stopPlayback();
        }
        core.render(buffer, frames, 48000, host += 2 * second); // a pause
        core.render(buffer, frames, 48000);                     // offline
    }
    core.setMotor(false);
}

} // namespace

TEST(SoundCoreRealTime, RenderingAllocatesNothing) {
    SoundCore core;
    std::vector<float> buffer(512);
    // The counter itself works: an allocation on a counting thread is seen.
    t_counting = true;
    g_sink = new int(1);
    t_counting = false;
    delete g_sink;
    ASSERT_EQ(g_allocations.exchange(0), 1);

    for (const int frames : {1, 128, 512}) {
        // Counted around the render calls only: the calls that write the shared words run on
        // other threads in the application.
        SoundCore fresh;
        std::uint64_t host = 10 * second;
        fresh.keyDown();
        fresh.setMotor(true);
        fresh.printerTick();
        ASSERT_TRUE(fresh.play(marksEvery(0.003, 40), 0));
        for (int k = 0; k < 50; ++k) {
            t_counting = true;
            fresh.render(buffer.data(), frames, 48000, host += second / 300);
            t_counting = false;
            if (k == 20) {
                fresh.keyUp();
                fresh.stopPlayback();
            }
        }
        EXPECT_EQ(g_allocations.load(), 0) << frames;
    }
    // Every path, with the timeline prepared outside the counted calls.
    const MorseTimeline timeline = marksEvery(0.004, 8);
    std::uint64_t host = 100 * second;
    core.setMotor(true);
    for (int round = 0; round < 8; ++round) {
        core.keyDown();
        core.printerTick();
        const bool scheduled = core.play(timeline, host + second / 50);
        if (round == 3) {
            core.stopPlayback();
        }
        t_counting = true;
        core.render(buffer.data(), 128, 48000, host);
        core.render(buffer.data(), 128, round % 2 ? 44100 : 96000, host += second / 100);
        core.render(buffer.data(), 128, 48000, host += 2 * second); // a pause
        core.render(buffer.data(), 128, 48000);                     // offline
        t_counting = false;
        core.keyUp();
        EXPECT_TRUE(scheduled);
    }
    EXPECT_EQ(g_allocations.load(), 0);
}

namespace {

// Runs `body` in a child process that the kernel allows only read, write and exit: any other
// system call kills it. True when the child ended normally.
template <typename Body>
bool survivesStrictSeccomp(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) {
            _exit(2);
        }
        body();
        syscall(SYS_exit, 0); // plain exit: exit_group is not allowed
    }
    if (child < 0) {
        return false;
    }
    // The body is a few hundred buffers: a child still running after ten seconds is stuck.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ended == 0) {
        ADD_FAILURE() << "the child under seccomp did not end within 10 s";
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(SoundCoreRealTime, RenderingMakesNoSystemCall) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime makes system calls of its own and keeps a thread "
                    "in the child; the plain build checks this";
#endif
    SoundCore core;
    std::vector<float> buffer(256);
    // Warm up in this process first, so that lazily bound library calls are resolved before the
    // child starts.
    exercise(core, buffer.data(), 256);

    // The harness sees a system call.
    EXPECT_FALSE(survivesStrictSeccomp([] { syscall(SYS_getpid); }));

    SoundCore child;
    const MorseTimeline timeline = marksEvery(0.004, 8);
    child.setMotor(true);
    child.keyDown();
    child.printerTick();
    ASSERT_TRUE(child.play(timeline, 0));
    EXPECT_TRUE(survivesStrictSeccomp([&] {
        std::uint64_t host = 50 * second;
        for (int k = 0; k < 200; ++k) {
            child.render(buffer.data(), 128, k % 50 == 49 ? 44100 : 48000, host += second / 375);
            if (k == 60) {
                child.keyUp(); // keying is atomic words only as well
            }
            if (k == 100) {
                child.keyDown();
                host += second; // a pause
            }
        }
        child.render(buffer.data(), 128, 0, host);
        child.render(buffer.data(), 128, 48000);
    }));
}

TEST(SoundCoreRealTime, RendersWhileOtherThreadsKeyAndSchedule) {
    SoundCore core;
    core.apply(SoundSettings(700, 1.0, false));
    std::atomic<long> rendered{0};
    std::atomic<long> allocations{0};
    std::atomic<bool> badSample{false};
    std::vector<float> last(128);

    // Joined threads, stopped on every way out of the test: an assertion that ends it early
    // leaves no thread running.
    std::jthread renderer([&](const std::stop_token& stop) {
        std::vector<float> buffer(128);
        std::uint64_t host = 1000 * second;
        while (!stop.stop_requested()) {
            const long before = g_allocations.load();
            t_counting = true;
            core.render(buffer.data(), 128, 48000, host += 128 * second / 48000);
            t_counting = false;
            allocations += g_allocations.load() - before;
            for (const float sample : buffer) {
                if (!std::isfinite(sample) || std::abs(sample) > SoundCore::ceiling) {
                    badSample = true;
                }
            }
            rendered.fetch_add(1);
        }
    });
    const auto renderedSince = [&](long count) {
        return waitUntil([&] { return rendered.load() > count; });
    };

    std::jthread keyer([&] {
        for (int k = 0; k < 500; ++k) {
            core.keyDown();
            ASSERT_TRUE(renderedSince(rendered.load())) << "no buffer rendered within 5 s";
            core.keyUp();
            ASSERT_TRUE(renderedSince(rendered.load())) << "no buffer rendered within 5 s";
        }
    });

    // The main thread meanwhile schedules, replaces and stops playbacks and ticks the printer.
    int accepted = 0;
    const MorseTimeline timeline = marksEvery(0.002, 20);
    for (int k = 0; k < 300; ++k) {
        if (core.play(timeline, 0)) {
            ++accepted;
        }
        core.printerTick();
        core.setMotor(k % 2 == 0);
        if (k % 7 == 0) {
            core.stopPlayback();
        }
        ASSERT_TRUE(renderedSince(rendered.load())) << "no buffer rendered within 5 s";
    }
    keyer.join();
    core.stopPlayback();
    core.setMotor(false);

    // Once everything has stopped the output falls silent: no key is left stuck down.
    const long now = rendered.load();
    ASSERT_TRUE(waitUntil([&] { return rendered.load() > now + 60; }))
        << "60 buffers not rendered within 5 s";
    renderer.request_stop();
    renderer.join();
    std::vector<float> tail(128, 1.0f);
    core.render(tail.data(), 128, 48000, 0);

    EXPECT_FALSE(badSample.load());
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(accepted, 100);
    EXPECT_FALSE(core.isPlaying());
    for (const float sample : tail) {
        ASSERT_EQ(sample, 0.0f);
    }
}
