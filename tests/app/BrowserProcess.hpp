#pragma once

// The built browser as a real process: a D-Bus session bus and state,
// config and cache folders of its own, on the test's display. A second
// launch on the same bus hands its addresses to the running instance, as a
// desktop's launch would.

#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvale::test {

class BrowserProcess {
public:
    BrowserProcess() {
        for (const char* folder : {"data", "config", "cache", "runtime", "downloads"})
            g_mkdir_with_parents(root_.file(folder).c_str(), 0700);
        // Downloads go to a folder of the test's own without asking.
        writeFile(root_.file("config") + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloadsFolder() + "\"\n");
        startBus();
    }
    ~BrowserProcess() {
        for (pid_t pid : launched_) {
            if (kill(pid, 0) == 0) kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (bus_ > 0) {
            kill(bus_, SIGTERM);
            waitpid(bus_, nullptr, 0);
        }
    }
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    std::string downloadsFolder() const { return root_.file("downloads"); }
    // The process's XDG folder of that name: "data", "config" or "cache".
    std::string xdgFolder(const std::string& name) const { return root_.file(name); }
    std::string stateFolder() const { return root_.file("data") + "/tr.tovel.Norvale"; }
    std::string stateFile(const std::string& name) const { return stateFolder() + "/" + name; }

    // Starts the browser with the arguments; returns its process id.
    pid_t launch(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{NORVALE_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        auto env = environment();
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        GPid pid = 0;
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, args.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                           &error)) {
            std::string message = error ? error->message : "spawn failed";
            g_clear_error(&error);
            throw std::runtime_error(message);
        }
        launched_.push_back(pid);
        return pid;
    }

    // The exit status once the process ended within the time, else none.
    std::optional<int> waitForExit(pid_t pid, double seconds = 60) {
        std::optional<int> status;
        runMainLoopUntil(
            [&] {
                int raw = 0;
                if (waitpid(pid, &raw, WNOHANG) == pid) status = raw;
                return status.has_value();
            },
            seconds);
        if (status) std::erase(launched_, pid);
        return status;
    }

    // The process's shown top-level windows named "Norvale".
    std::vector<std::string> windows(pid_t pid) const {
        std::string out;
        const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^Norvale$'";
        gchar* text = nullptr;
        g_spawn_command_line_sync(command.c_str(), &text, nullptr, nullptr, nullptr);
        if (text) out = text;
        g_free(text);
        std::vector<std::string> ids;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.push_back(line);
        return ids;
    }

    // At least `count` windows are shown; the window list tells how many
    // windows the browser has.
    bool waitForWindows(pid_t pid, std::size_t count, double seconds = 60) {
        return runMainLoopUntil([&] { return windows(pid).size() >= count; }, seconds);
    }

private:
    std::vector<std::string> environment() const {
        std::vector<std::string> env;
        for (const char* keep : {"DISPLAY", "PATH", "HOME", "LANG", "GDK_BACKEND", "NO_AT_BRIDGE", "GTK_A11Y",
                                 "GSETTINGS_BACKEND", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"})
            if (const char* value = g_getenv(keep)) env.push_back(std::string(keep) + "=" + value);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
        env.push_back("XDG_DATA_HOME=" + root_.file("data"));
        env.push_back("XDG_CONFIG_HOME=" + root_.file("config"));
        env.push_back("XDG_CACHE_HOME=" + root_.file("cache"));
        env.push_back("XDG_RUNTIME_DIR=" + root_.file("runtime"));
        env.push_back("NORVALE_TEST_HOST=1");
        return env;
    }

    void startBus() {
        gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"),
                         const_cast<gchar*>("--nofork"), const_cast<gchar*>("--print-address=1"), nullptr};
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(
                nullptr, argv, nullptr,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                nullptr, &bus_, nullptr, &out, nullptr, &error)) {
            g_clear_error(&error);
            throw std::runtime_error("dbus-daemon did not start");
        }
        std::string line;
        char c = 0;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        close(out);
        busAddress_ = line;
    }

    TempFolder root_;
    GPid bus_ = 0;
    std::string busAddress_;
    std::vector<pid_t> launched_;
};

}  // namespace norvale::test
