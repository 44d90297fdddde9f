// Whole-program start-up, side by side with GNOME Web (the same engine),
// each browser with a fresh profile:
//  - cold start to the first paint of a loopback page: the page posts a
//    beacon from requestAnimationFrame after load; time from spawn to beacon;
//  - start with a 64-tab session: time until the window is shown, and the
//    web content processes 5 seconds later;
//  - the proportional set size of the whole process tree with one page open.
// Runs under scripts/test-session (display, bus); bench/run installs the peer.

#include "BenchSupport.hpp"
#include "ProgramRuns.hpp"
#include "model/session/SessionRepository.hpp"

#include "../tests/support/ProcessTree.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace norvale;
using bench::iterateUntil;
using bench::stopProgram;

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    return bench::spawnProgram(arguments, environment);
}

void stop(pid_t pid) { stopProgram(pid); }

// The server answers only while this process runs its main loop, so a browser gets its page during
// the waits and not during a blocking call. The page and its beacon share one handler, told apart
// by path.
struct Loopback {
    SoupServer* server = soup_server_new(nullptr, nullptr);
    int port = 0;
    gint64 beaconAt = 0;

    Loopback() {
        soup_server_add_handler(
            server, nullptr,
            +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
                auto* self = static_cast<Loopback*>(data);
                if (g_str_has_prefix(path, "/beacon")) {
                    // Keeps the time of the first beacon only; later ones change nothing until
                    // startToFirstPaint sets the field back to 0.
                    if (!self->beaconAt) self->beaconAt = g_get_monotonic_time();
                    soup_server_message_set_status(message, 204, nullptr);
                    return;
                }
                static const char page[] =
                    "<!doctype html><title>Bench page</title><h1>Bench page</h1><p>Hello from 127.0.0.1.</p>"
                    "<script>addEventListener('load', () => requestAnimationFrame(() =>"
                    " fetch('/beacon?' + location.pathname + location.search, {cache: 'no-store'})));</script>";
                soup_server_message_set_status(message, 200, nullptr);
                // SOUP_MEMORY_STATIC hands over the array without a copy, so it has to outlive
                // every response, hence static. The size less 1 leaves out the closing zero byte.
                soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, page, sizeof page - 1);
            },
            this, nullptr);
        port = bench::listenOnLoopback(server);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// Built at the first call and kept for the whole process: every run shares one port, and the
// handler's pointer to the object stays valid.
Loopback& loopback() {
    static Loopback server;
    return server;
}

// A fresh folder for one run's profile.
struct Profile {
    std::string root;
    Profile() {
        // g_mkdtemp writes the chosen name into its argument, so this must be a writable array;
        // root takes its own copy before the array goes.
        char pattern[] = "/tmp/norvale-bench-XXXXXX";
        root = g_mkdtemp(pattern);
    }
    // Deletes the folder with everything in it, so the browser using it has to be stopped first. A
    // copied Profile would delete the same folder twice, so it is passed by reference.
    ~Profile() {
        const std::string command = "rm -rf '" + root + "'";
        (void)!system(command.c_str());
    }
};

// Holds what differs between the browsers, so that one set of measuring functions serves both. The
// functions must be given the same Profile for one start, or the browser would not find the
// session written for it.
struct Browser {
    const char* name;
    // Arguments and environment for a start in `profile`, opening `url` when given.
    std::function<std::vector<std::string>(const Profile&, const std::optional<std::string>& url)> arguments;
    std::function<std::vector<std::string>(const Profile&)> environment;
    // Writes a session of the addresses that the next start restores.
    std::function<void(const Profile&, const std::vector<std::string>& addresses)> writeSession;
};

// A variable that is not set here is left out, not passed as empty. HOME is the user's own, so the
// browsers add XDG folders inside the profile to keep runs apart.
std::vector<std::string> baseEnvironment() {
    std::vector<std::string> env;
    for (const char* keep : {"DISPLAY", "PATH", "HOME", "LANG", "GDK_BACKEND", "NO_AT_BRIDGE", "GTK_A11Y",
                             "GSETTINGS_BACKEND", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "NORVALE_TEST_HOST"})
        if (const char* value = g_getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    return env;
}

// The profile reaches this browser through the environment alone; the session is therefore written
// below the folder that XDG_DATA_HOME names.
const Browser norvaleBrowser{
    "Norvale",
    [](const Profile&, const std::optional<std::string>& url) {
        std::vector<std::string> args{NORVALE_BINARY};
        if (url) args.push_back(*url);
        return args;
    },
    [](const Profile& profile) {
        auto env = baseEnvironment();
        env.push_back("XDG_DATA_HOME=" + profile.root + "/data");
        env.push_back("XDG_CONFIG_HOME=" + profile.root + "/config");
        env.push_back("XDG_CACHE_HOME=" + profile.root + "/cache");
        return env;
    },
    [](const Profile& profile, const std::vector<std::string>& addresses) {
        BrowserSession session;
        for (const auto& address : addresses) {
            SavedTab tab;
            tab.id = Uuid::random();
            tab.title = "Bench page";
            tab.url = address;
            session.tabs.push_back(tab);
        }
        // Needs at least one address, since front() of an empty list is undefined; the first tab
        // becomes the selected one.
        session.selectedID = session.tabs.front().id;
        g_mkdir_with_parents((profile.root + "/data/tr.tovel.Norvale").c_str(), 0700);
        SessionRepository(profile.root + "/data/tr.tovel.Norvale/session-v1.json").save(session);
    },
};

// Here the profile is named on the command line as well, and the session file goes into that same
// folder.
const Browser gnomeWeb{
    "GNOME Web",
    [](const Profile& profile, const std::optional<std::string>& url) {
        std::vector<std::string> args{"epiphany", "--profile=" + profile.root + "/epiphany"};
        if (url) args.push_back(*url);
        return args;
    },
    [](const Profile& profile) {
        auto env = baseEnvironment();
        env.push_back("XDG_DATA_HOME=" + profile.root + "/data");
        env.push_back("XDG_CONFIG_HOME=" + profile.root + "/config");
        env.push_back("XDG_CACHE_HOME=" + profile.root + "/cache");
        // As root, its web process runs only without the sandbox.
        if (getuid() == 0) env.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");
        return env;
    },
    [](const Profile& profile, const std::vector<std::string>& addresses) {
        // The stream below creates a file but no folders, so the folder has to come first. The
        // file is closed when the function returns, before the browser starts.
        g_mkdir_with_parents((profile.root + "/epiphany").c_str(), 0700);
        std::ofstream out(profile.root + "/epiphany/session_state.xml");
        out << "<?xml version=\"1.0\"?>\n<session>\n <window x=\"0\" y=\"0\" width=\"1200\" height=\"800\" "
               "is-maximized=\"0\" active-tab=\"0\" role=\"epiphany-window-0\">\n";
        // Addresses go into the XML unescaped, so they must hold no ampersand or quote; one ending
        // in "/tab?3" is fine.
        for (const auto& address : addresses) out << "  <embed url=\"" << address << "\" title=\"Bench page\"/>\n";
        out << " </window>\n</session>\n";
    },
};

// The search prints the ids of the windows it finds, so any output means yes. If the command
// cannot be started, out stays null and the answer is no. The call blocks the main loop while it
// runs.
bool windowShown(pid_t pid) {
    const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --class .";
    gchar* out = nullptr;
    g_spawn_command_line_sync(command.c_str(), &out, nullptr, nullptr, nullptr);
    const bool shown = out && *out;
    g_free(out);
    return shown;
}

// Spawn to beacon, in seconds; none when no beacon came.
std::optional<double> startToFirstPaint(const Browser& browser, std::optional<long>* pssKiB = nullptr) {
    // Declared before the process starts and destroyed on return, after stop, so the folder
    // outlasts the browser.
    Profile profile;
    auto& server = loopback();
    // Must come before the spawn: a time left from the previous run would end the wait at once.
    server.beaconAt = 0;
    const std::string url = server.url("/page?" + std::to_string(g_random_int()));
    const gint64 start = g_get_monotonic_time();
    const pid_t pid = spawn(browser.arguments(profile, url), browser.environment(profile));
    const bool painted = iterateUntil([&] { return server.beaconAt != 0; }, 60);
    std::optional<double> seconds;
    // Both times are in microseconds: a beacon 1,500,000 after the start gives 1.5 s.
    if (painted) seconds = double(server.beaconAt - start) / 1e6;
    if (painted && pssKiB) {
        // The condition is never true, so this just runs the main loop for 3 seconds to let the
        // page settle. The start time is already taken, and the memory must be read before stop
        // ends the processes.
        iterateUntil([] { return false; }, 3);
        *pssKiB = test::processTreeProportionalSetKiB(pid);
    }
    stop(pid);
    return seconds;
}

// Makes one unmeasured start per browser, so the first measured one does not alone pay for reading
// the program from disk. The list is shared by the three measures and their repetitions; later
// calls return at once. A failed start is not reported here.
void warmUp(const Browser& browser) {
    static std::vector<std::string> warmed;
    if (std::find(warmed.begin(), warmed.end(), browser.name) != warmed.end()) return;
    warmed.push_back(browser.name);
    startToFirstPaint(browser);
}

void coldStart(benchmark::State& state, const Browser& browser) {
    warmUp(browser);
    for (auto _ : state) {
        const auto seconds = startToFirstPaint(browser);
        if (!seconds) {
            state.SkipWithError("no first paint within 60 s");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

// Times a start without an address, so the tabs come from the session file, which has to be
// written before the spawn.
void restoreSixtyFourTabs(benchmark::State& state, const Browser& browser) {
    warmUp(browser);
    double processes = 0;
    for (auto _ : state) {
        Profile profile;
        std::vector<std::string> addresses;
        for (int i = 0; i < 64; ++i) addresses.push_back(loopback().url("/tab?" + std::to_string(i)));
        browser.writeSession(profile, addresses);
        const gint64 start = g_get_monotonic_time();
        const pid_t pid = spawn(browser.arguments(profile, std::nullopt), browser.environment(profile));
        // The window is found by polling, so the measured time includes the last search command as
        // well.
        if (!iterateUntil([&] { return windowShown(pid); }, 60)) {
            stop(pid);
            state.SkipWithError("no window within 60 s");
            return;
        }
        // Set before the 5 second wait, which therefore stays out of the result; the processes are
        // counted after it, while the browser still runs.
        state.SetIterationTime(double(g_get_monotonic_time() - start) / 1e6);
        iterateUntil([] { return false; }, 5);
        processes = test::webContentProcessCount(pid);
        stop(pid);
    }
    state.counters["web_processes"] = processes;
}

void onePageMemory(benchmark::State& state, const Browser& browser) {
    warmUp(browser);
    std::optional<long> pss;
    for (auto _ : state) {
        const auto seconds = startToFirstPaint(browser, &pss);
        if (!seconds || !pss) {
            state.SkipWithError("no first paint within 60 s");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    // A failed run has returned above, so pss holds a value here. It is in KiB: 512,000 gives 500
    // MiB.
    state.counters["pss_MiB"] = double(*pss) / 1024.0;
}

void registerAll() {
    for (const Browser* browser : {&norvaleBrowser, &gnomeWeb}) {
        // The benchmarks run after this function has returned, so the lambdas capture by value;
        // the browser pointers stay good because both objects live at namespace scope.
        const auto add = [browser](const std::string& measure, void (*run)(benchmark::State&, const Browser&),
                                   int repetitions) {
            benchmark::RegisterBenchmark((measure + "/" + browser->name).c_str(),
                                         [browser, run](benchmark::State& s) { run(s, *browser); })
                ->Iterations(1)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        add("ColdStartToFirstPaint", coldStart, 10);
        add("RestoreSixtyFourTabs", restoreSixtyFourTabs, 3);
        add("ProcessTreeWithOnePage", onePageMemory, 3);
    }
}

}  // namespace

// Registration comes first because RunSpecifiedBenchmarks runs only what is registered by then.
// GTK is not initialised here: the windows belong to the spawned browsers.
int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
