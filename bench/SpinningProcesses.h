/*
 * Loads the processors by forking one child per hardware thread, each looping over a square root,
 * and keeps the pids so that the destructor can end them.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune {

// A process spinning on each core until the object goes (or the bench dies), for figures taken
// on a busy machine.
class SpinningProcesses {
public:
    SpinningProcesses() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned k = 0; k < cores; ++k) {
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                double x = 1.0;
                for (;;) {
                    x = std::sqrt(x + 1.0);
                    // The empty asm claims to read x, so the compiler can't drop the square root.
                    asm volatile("" : : "g"(x) : "memory");
                }
            }
            // A failed fork gives -1, which must stay out of the list, since kill(-1, SIGKILL)
            // would reach every process this one may signal.
            if (child > 0) {
                m_children.push_back(child);
            }
        }
    }
    ~SpinningProcesses() {
        for (const pid_t child : m_children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    SpinningProcesses(const SpinningProcesses&) = delete;
    SpinningProcesses& operator=(const SpinningProcesses&) = delete;
    std::size_t count() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

} // namespace kestrune
