#pragma once

// The processes this process started, directly or through others (WebKit's
// web and network processes run under a sandbox launcher), read from /proc.
// Header-only so that benchmarks can use it too.

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace norvale::test {

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;  // the kernel's short name, at most 15 characters
};

inline std::vector<ProcessInfo> allProcesses() {
    std::vector<ProcessInfo> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        ProcessInfo info;
        info.pid = static_cast<pid_t>(std::atol(line.c_str()));
        info.name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        info.parent = static_cast<pid_t>(parent);
        out.push_back(info);
    }
    return out;
}

// Every process below `root`, at any depth.
inline std::vector<ProcessInfo> descendantsOf(pid_t root = getpid()) {
    const auto processes = allProcesses();
    std::multimap<pid_t, const ProcessInfo*> children;
    for (const auto& p : processes) children.emplace(p.parent, &p);
    std::vector<ProcessInfo> out;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it) {
            out.push_back(*it->second);
            pending.push_back(it->second->pid);
        }
    }
    return out;
}

// WebKit's web content processes among them.
inline int webContentProcessCount(pid_t root = getpid()) {
    int count = 0;
    for (const auto& p : descendantsOf(root))
        if (p.name.rfind("WebKitWebProces", 0) == 0) ++count;
    return count;
}

// Proportional set size in KiB of one process (0 when it cannot be read).
inline long proportionalSetKiB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    std::string unit;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value >> unit;
            return value;
        }
        std::getline(rollup, unit);
    }
    return 0;
}

// Of this process and everything below it.
inline long processTreeProportionalSetKiB(pid_t root = getpid()) {
    long total = proportionalSetKiB(root);
    for (const auto& p : descendantsOf(root)) total += proportionalSetKiB(p.pid);
    return total;
}

}  // namespace norvale::test
