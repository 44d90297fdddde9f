#pragma once

// Starting and stopping whole programs for the start-up benchmarks, with the
// main loop turning meanwhile (the loopback server answers on it).

#include "../tests/support/ProcessTree.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

namespace norvale::bench {

// Turns the main loop until `done` or the time is up; false when it is.
inline bool iterateUntil(const std::function<bool()>& done, double seconds) {
    const gint64 end = g_get_monotonic_time() + gint64(seconds * 1e6);
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// Starts the program (searched in PATH) with exactly this environment, its
// output thrown away; the caller reaps it.
inline pid_t spawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> argv = arguments;
    std::vector<std::string> envv = environment;
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envv) envp.push_back(e.data());
    envp.push_back(nullptr);
    GPid pid = 0;
    g_spawn_async(nullptr, args.data(), envp.data(),
                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                              G_SPAWN_STDERR_TO_DEV_NULL),
                  nullptr, nullptr, &pid, nullptr);
    return pid;
}

// SIGTERM, so that a browser saves as at a logout, SIGKILL after 10 s;
// whatever remains of its process tree goes too.
inline void stopProgram(pid_t pid) {
    if (pid <= 0) return;
    const auto tree = test::descendantsOf(pid);
    kill(pid, SIGTERM);
    if (!iterateUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (const auto& child : tree) kill(child.pid, SIGKILL);
}

}  // namespace norvale::bench
