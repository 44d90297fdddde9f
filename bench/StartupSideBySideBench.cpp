// Start-up side by side: Norvale, WebKit's own demo browser MiniBrowser (the
// same engine with almost nothing around it) and GNOME Web when installed,
// started in turn, round after round, so that the machine's load falls on
// every browser alike. Each run is timed from the spawn to the first paint of
// a loopback page: the page posts a beacon from requestAnimationFrame after
// its load event. Starts measured:
//  - everyday: a profile used before (state folder, caches, one saved window
//    with one other page), one address on the command line;
//  - fresh: a new profile (state, settings and the browser's own caches
//    empty) on a machine that has run programs before: the caches every
//    program shares (Mesa's shaders, fontconfig, the GStreamer registry)
//    stay warm;
//  - cold: everything new, the shared caches too, as a machine's very first
//    start;
//  - handover: a second launch with an address while the browser runs; timed
//    from the second launch to the new page's first paint. MiniBrowser has no
//    running instance to hand to and sits this one out.
// Prints the median of every browser, the ratio to MiniBrowser and to GNOME
// Web, and the load average around the runs. Run under scripts/test-session:
//   scripts/test-session build/bench/StartupSideBySideBench [--runs=N]
//       [--starts=everyday,fresh,cold,handover] [--browsers=Norvale,MiniBrowser,GNOME Web]
//       [--trace=PROBE.so] [--perf=FOLDER] [--other=NORVALE_BINARY]
// --trace preloads bench/startup-trace's probe into each browser and prints
// the median timeline of the main thread's milestones; --perf runs each
// browser under `perf record` (software clock, DWARF call graphs) and keeps
// one recording per browser and start in FOLDER. bench/profile-startup does
// both.

#include "BenchSupport.hpp"
#include "ProgramRuns.hpp"
#include "model/session/SessionRepository.hpp"

#include "../tests/support/ProcessTree.hpp"

#include <glib.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace norvale;
using bench::iterateUntil;

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    return bench::spawnProgram(arguments, environment);
}

constexpr const char* miniBrowserPath = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser";

// The page and its beacon; remembers when each path was first asked for and
// first painted.
struct Loopback {
    SoupServer* server = soup_server_new(nullptr, nullptr);
    int port = 0;
    std::map<std::string, gint64> requested;
    std::map<std::string, gint64> painted;

    Loopback() {
        soup_server_add_handler(
            server, nullptr,
            +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer data) {
                auto* self = static_cast<Loopback*>(data);
                const gint64 now = g_get_monotonic_time();
                if (g_str_equal(path, "/beacon")) {
                    const char* page = query ? static_cast<const char*>(g_hash_table_lookup(query, "page")) : nullptr;
                    if (page) self->painted.emplace(page, now);
                    soup_server_message_set_status(message, 204, nullptr);
                    return;
                }
                self->requested.emplace(path, now);
                static const char page[] =
                    "<!doctype html><title>Bench page</title><h1>Bench page</h1><p>Hello from 127.0.0.1.</p>"
                    "<script>addEventListener('load', () => requestAnimationFrame(() =>"
                    " fetch('/beacon?page=' + encodeURIComponent(location.pathname), {cache: 'no-store'})));"
                    "</script>";
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, page, sizeof page - 1);
            },
            this, nullptr);
        port = bench::listenOnLoopback(server);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

Loopback& loopback() {
    static Loopback server;
    return server;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// One browser's folders: state, settings and cache, kept for as long as the
// holder lives.
struct Profile {
    std::string root;
    Profile() {
        char pattern[] = "/tmp/norvale-startup-XXXXXX";
        root = g_mkdtemp(pattern);
        for (const char* folder : {"/data", "/config", "/cache"}) g_mkdir_with_parents((root + folder).c_str(), 0700);
    }
    ~Profile() { removeTree(root); }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// The caches every program on the machine shares, warm across fresh
// profiles: a new profile links them in.
struct SharedCaches {
    Profile folder;
    void linkInto(const Profile& profile) const {
        for (const char* name : {"mesa_shader_cache", "fontconfig", "gstreamer-1.0"}) {
            const std::string shared = folder.root + "/cache/" + name;
            g_mkdir_with_parents(shared.c_str(), 0700);
            (void)!symlink(shared.c_str(), (profile.root + "/cache/" + name).c_str());
        }
    }
};

std::vector<std::string> baseEnvironment() {
    std::vector<std::string> env;
    for (const char* keep : {"DISPLAY", "PATH", "HOME", "LANG", "GDK_BACKEND", "NO_AT_BRIDGE", "GTK_A11Y",
                             "GSETTINGS_BACKEND", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "NORVALE_TEST_HOST"})
        if (const char* value = g_getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    return env;
}

std::vector<std::string> profileEnvironment(const Profile& profile) {
    auto env = baseEnvironment();
    env.push_back("XDG_DATA_HOME=" + profile.root + "/data");
    env.push_back("XDG_CONFIG_HOME=" + profile.root + "/config");
    env.push_back("XDG_CACHE_HOME=" + profile.root + "/cache");
    return env;
}

struct Browser {
    std::string name;
    bool handsOver = true;
    bool gtk4 = true;  // the timeline probe fits GTK 4 programs only
    std::function<std::vector<std::string>(const Profile&, const std::string& url)> arguments;
    std::function<std::vector<std::string>(const Profile&)> environment = profileEnvironment;
    // Leaves one saved window with one tab on `address` in the profile, the
    // window the next start restores.
    std::function<void(const Profile&, const std::string& address)> saveWindow;
};

Browser norvaleBrowser(const std::string& name, const std::string& binary) {
    Browser b;
    b.name = name;
    b.arguments = [binary](const Profile&, const std::string& url) { return std::vector<std::string>{binary, url}; };
    b.saveWindow = [](const Profile& profile, const std::string& address) {
        BrowserSession session;
        SavedTab tab;
        tab.id = Uuid::random();
        tab.title = "Bench page";
        tab.url = address;
        session.tabs.push_back(tab);
        session.selectedID = tab.id;
        const std::string folder = profile.root + "/data/tr.tovel.Norvale";
        g_mkdir_with_parents(folder.c_str(), 0700);
        SessionRepository(folder + "/session-v1.json").save(session);
    };
    return b;
}

Browser miniBrowser() {
    Browser b;
    b.name = "MiniBrowser";
    b.handsOver = false;
    // It keeps no window of its own; its profile is its data and caches.
    b.arguments = [](const Profile&, const std::string& url) {
        return std::vector<std::string>{miniBrowserPath, url};
    };
    b.saveWindow = [](const Profile&, const std::string&) {};
    return b;
}

Browser gnomeWeb() {
    Browser b;
    b.name = "GNOME Web";
    b.gtk4 = false;
    b.arguments = [](const Profile& profile, const std::string& url) {
        return std::vector<std::string>{"epiphany", "--profile=" + profile.root + "/epiphany", url};
    };
    b.environment = [](const Profile& profile) {
        auto env = profileEnvironment(profile);
        // As root, its web process runs only without the sandbox.
        if (getuid() == 0) env.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");
        return env;
    };
    b.saveWindow = [](const Profile& profile, const std::string& address) {
        g_mkdir_with_parents((profile.root + "/epiphany").c_str(), 0700);
        std::ofstream out(profile.root + "/epiphany/session_state.xml");
        out << "<?xml version=\"1.0\"?>\n<session>\n <window x=\"0\" y=\"0\" width=\"1200\" height=\"800\" "
               "is-maximized=\"0\" active-tab=\"0\" role=\"epiphany-window-0\">\n"
            << "  <embed url=\"" << address << "\" title=\"Bench page\"/>\n </window>\n</session>\n";
    };
    return b;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    bench::stopProgram(pid);
    // Its processes' ends reach the bus and the display before the next start.
    iterateUntil([] { return false; }, 0.3);
}

struct Timing {
    double request = NAN;  // spawn to the page's request, ms
    double paint = NAN;    // spawn to its first paint, ms
    // Milestones of the main thread (ms after the spawn), with --trace.
    std::map<std::string, double> milestones;
};

std::string traceProbe;   // --trace
std::string perfFolder;   // --perf
std::string currentStart;

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first web content process below `pid`, polled while the browser starts.
bool hasWebProcess(pid_t pid) {
    for (const auto& child : norvale::test::descendantsOf(pid))
        if (child.name.rfind("WebKitWebProces", 0) == 0) return true;
    return false;
}

// Starts the browser on `path` and waits for that page's first paint; leaves
// the browser running when `keep` is given.
Timing startOnce(const Browser& browser, const Profile& profile, const std::string& path, pid_t* keep = nullptr) {
    auto& server = loopback();
    auto arguments = browser.arguments(profile, server.url(path));
    auto environment = browser.environment(profile);
    const std::string traceFile = profile.root + "/startup.trace";
    const bool traced = !traceProbe.empty() && browser.gtk4;
    removeTree(traceFile);
    std::vector<std::string> probe;
    if (traced) probe = {"LD_PRELOAD=" + traceProbe, "STARTUP_TRACE_FILE=" + traceFile};
    if (!perfFolder.empty()) {
        std::string name = browser.name + "-" + currentStart + ".data";
        std::replace(name.begin(), name.end(), ' ', '-');
        // The probe goes to the browser, not to perf.
        std::vector<std::string> wrapper{"perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-e", "cpu-clock",
                                         "--call-graph", "dwarf,16384", "-o", perfFolder + "/" + name, "--", "env"};
        wrapper.insert(wrapper.end(), probe.begin(), probe.end());
        arguments.insert(arguments.begin(), wrapper.begin(), wrapper.end());
    } else {
        environment.insert(environment.end(), probe.begin(), probe.end());
    }
    const gint64 start = g_get_monotonic_time();
    const pid_t pid = spawn(arguments, environment);
    Timing timing;
    gint64 webProcessAt = 0;
    gint64 exitedAt = 0;
    if (iterateUntil(
            [&] {
                if (traced && !webProcessAt && hasWebProcess(pid)) webProcessAt = g_get_monotonic_time();
                // A launch that hands over ends by itself.
                if (keep && !exitedAt && waitpid(pid, nullptr, WNOHANG) == pid) exitedAt = g_get_monotonic_time();
                return server.painted.count(path) > 0;
            },
            60)) {
        timing.paint = double(server.painted[path] - start) / 1000.0;
        if (server.requested.count(path)) timing.request = double(server.requested[path] - start) / 1000.0;
    }
    if (traced) {
        for (const auto& line : readLines(traceFile)) {
            std::istringstream fields(line);
            std::string name;
            gint64 at = 0;
            // A launcher before the browser marks "libraries" too: the
            // browser's own mark, the last, is the one kept.
            if (fields >> name >> at) timing.milestones[name] = double(at - start) / 1000.0;
        }
        if (webProcessAt) timing.milestones.emplace("webprocess", double(webProcessAt - start) / 1000.0);
        timing.milestones.emplace("request", timing.request);
        timing.milestones.emplace("paint", timing.paint);
        if (!perfFolder.empty()) printf("  %s %s: paint at %.0f ms (monotonic %.3f s)\n", browser.name.c_str(),
                                        currentStart.c_str(), timing.paint,
                                        double(server.painted.count(path) ? server.painted[path] : 0) / 1e6);
    }
    if (exitedAt) timing.milestones.emplace("exited", double(exitedAt - start) / 1000.0);
    if (keep)
        *keep = exitedAt ? 0 : pid;
    else
        stop(pid);
    return timing;
}

double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return std::isnan(v); });
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int pathCounter = 0;
std::string nextPath(const std::string& stem) { return "/" + stem + std::to_string(++pathCounter); }

// One start of one browser in the given kind of start; its profile state
// persists in `kept` across runs where the start needs it.
struct StartKind {
    std::string name;
    std::function<Timing(const Browser&, std::map<std::string, std::unique_ptr<Profile>>& kept,
                         const SharedCaches& caches)>
        run;
    // Prepares a browser before its first measured run (warm-up, running
    // instance).
    std::function<void(const Browser&, std::map<std::string, std::unique_ptr<Profile>>& kept,
                       const SharedCaches& caches)>
        prepare;
    std::function<void(const Browser&, std::map<std::string, std::unique_ptr<Profile>>& kept)> finish;
};

std::map<std::string, pid_t> running;

std::vector<StartKind> startKinds() {
    std::vector<StartKind> kinds;

    StartKind everyday;
    everyday.name = "everyday";
    everyday.prepare = [](const Browser& browser, auto& kept, const SharedCaches&) {
        kept[browser.name] = std::make_unique<Profile>();
        // The warm-up fills the profile the way a day of use leaves it.
        startOnce(browser, *kept[browser.name], nextPath("warm"));
    };
    everyday.run = [](const Browser& browser, auto& kept, const SharedCaches&) {
        const Profile& profile = *kept[browser.name];
        browser.saveWindow(profile, loopback().url(nextPath("saved")));
        return startOnce(browser, profile, nextPath("run"));
    };
    kinds.push_back(everyday);

    StartKind fresh;
    fresh.name = "fresh";
    fresh.prepare = [](const Browser& browser, auto&, const SharedCaches& caches) {
        Profile profile;
        caches.linkInto(profile);
        startOnce(browser, profile, nextPath("warm"));
    };
    fresh.run = [](const Browser& browser, auto&, const SharedCaches& caches) {
        Profile profile;
        caches.linkInto(profile);
        return startOnce(browser, profile, nextPath("run"));
    };
    kinds.push_back(fresh);

    StartKind cold;
    cold.name = "cold";
    cold.prepare = [](const Browser&, auto&, const SharedCaches&) {};
    cold.run = [](const Browser& browser, auto&, const SharedCaches&) {
        Profile profile;
        return startOnce(browser, profile, nextPath("run"));
    };
    kinds.push_back(cold);

    StartKind handover;
    handover.name = "handover";
    handover.prepare = [](const Browser& browser, auto& kept, const SharedCaches&) {
        if (!browser.handsOver) return;
        kept[browser.name] = std::make_unique<Profile>();
        startOnce(browser, *kept[browser.name], nextPath("warm"));
        pid_t pid = 0;
        startOnce(browser, *kept[browser.name], nextPath("first"), &pid);
        running[browser.name] = pid;
        // The first page settles before the hand-overs.
        iterateUntil([] { return false; }, 2);
    };
    handover.run = [](const Browser& browser, auto& kept, const SharedCaches&) {
        if (!browser.handsOver) return Timing{};
        pid_t second = 0;
        auto timing = startOnce(browser, *kept[browser.name], nextPath("run"), &second);
        // The second launch ends by itself once it has handed over.
        if (second && !iterateUntil([&] { return waitpid(second, nullptr, WNOHANG) == second; }, 10)) stop(second);
        return timing;
    };
    handover.finish = [](const Browser& browser, auto&) {
        if (running.count(browser.name)) stop(running[browser.name]);
        running.erase(browser.name);
    };
    kinds.push_back(handover);
    return kinds;
}

std::vector<std::string> listOption(int argc, char** argv, const std::string& option,
                                    std::vector<std::string> fallback) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(option + "=", 0) != 0) continue;
        std::vector<std::string> out;
        std::istringstream items(arg.substr(option.size() + 1));
        for (std::string item; std::getline(items, item, ',');)
            if (!item.empty()) out.push_back(item);
        return out;
    }
    return fallback;
}

void printRow(const std::string& start, const std::string& browser, double request, double paint,
              double miniPaint, double gnomePaint) {
    auto ratio = [](double a, double b) {
        char text[32];
        if (std::isnan(a) || std::isnan(b) || b <= 0)
            snprintf(text, sizeof text, "%8s", "-");
        else
            snprintf(text, sizeof text, "%7.2fx", a / b);
        return std::string(text);
    };
    printf("%-9s %-12s %9.0f %9.0f %s %s\n", start.c_str(), browser.c_str(), request, paint,
           ratio(paint, miniPaint).c_str(), ratio(paint, gnomePaint).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // bench/run hands every benchmark its repetition flags; rounds come from --runs.
    int runs = 7;
    for (int i = 1; i < argc; ++i)
        if (g_str_has_prefix(argv[i], "--runs=")) runs = std::max(1, atoi(argv[i] + 7));
    const auto wantedStarts = listOption(argc, argv, "--starts", {"everyday", "fresh", "handover"});
    const auto wantedBrowsers =
        listOption(argc, argv, "--browsers", {"Norvale", "Norvale(other)", "MiniBrowser", "GNOME Web"});
    if (auto probe = listOption(argc, argv, "--trace", {}); !probe.empty()) traceProbe = probe.front();
    if (auto folder = listOption(argc, argv, "--perf", {}); !folder.empty()) perfFolder = folder.front();

    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<Browser> browsers;
    std::vector<Browser> candidates{norvaleBrowser("Norvale", NORVALE_BINARY), miniBrowser(), gnomeWeb()};
    // Another build of Norvale beside this one, as "Norvale(other)", to
    // measure a change before and after in one run.
    if (auto other = listOption(argc, argv, "--other", {}); !other.empty())
        candidates.insert(candidates.begin() + 1, norvaleBrowser("Norvale(other)", other.front()));
    for (const Browser& b : candidates) {
        if (std::find(wantedBrowsers.begin(), wantedBrowsers.end(), b.name) == wantedBrowsers.end()) continue;
        if (b.name == "GNOME Web") {
            char* found = g_find_program_in_path("epiphany");
            g_free(found);
            if (!found) {
                printf("GNOME Web is not installed (scripts/install-bench-peers): left out\n");
                continue;
            }
        }
        browsers.push_back(b);
    }
    SharedCaches caches;
    std::map<std::string, std::unique_ptr<Profile>> kept;
    printf("%d alternating rounds; load average before: %s; %u cores\n", runs, loadAverage().c_str(),
           g_get_num_processors());
    printf("%-9s %-12s %9s %9s %8s %8s\n", "start", "browser", "request", "paint", "/Mini", "/GWeb");
    for (const auto& kind : startKinds()) {
        if (std::find(wantedStarts.begin(), wantedStarts.end(), kind.name) == wantedStarts.end()) continue;
        currentStart = "warm-up";
        const std::string keptPerf = std::exchange(perfFolder, std::string());
        for (const auto& browser : browsers) kind.prepare(browser, kept, caches);
        perfFolder = keptPerf;
        currentStart = kind.name;
        std::map<std::string, std::vector<double>> paints, requests;
        std::map<std::string, std::map<std::string, std::vector<double>>> milestones;
        for (int round = 0; round < runs; ++round) {
            // Each round starts with another browser, so that none always
            // follows the same one.
            for (std::size_t i = 0; i < browsers.size(); ++i) {
                const Browser& browser = browsers[(i + std::size_t(round)) % browsers.size()];
                const Timing timing = kind.run(browser, kept, caches);
                paints[browser.name].push_back(timing.paint);
                requests[browser.name].push_back(timing.request);
                for (const auto& [name, at] : timing.milestones) milestones[browser.name][name].push_back(at);
            }
        }
        if (kind.finish)
            for (const auto& browser : browsers) kind.finish(browser, kept);
        kept.clear();
        const double mini = paints.count("MiniBrowser") ? median(paints["MiniBrowser"]) : NAN;
        const double gnome = paints.count("GNOME Web") ? median(paints["GNOME Web"]) : NAN;
        for (const auto& browser : browsers) {
            if (kind.name == "handover" && !browser.handsOver) continue;
            printRow(kind.name, browser.name, median(requests[browser.name]), median(paints[browser.name]), mini,
                     gnome);
        }
        for (const auto& browser : browsers) {
            if (milestones[browser.name].empty()) continue;
            std::vector<std::pair<double, std::string>> line;
            for (const auto& [name, values] : milestones[browser.name]) line.emplace_back(median(values), name);
            std::sort(line.begin(), line.end());
            printf("  timeline %-12s", browser.name.c_str());
            for (const auto& [at, name] : line) printf(" %s %.0f", name.c_str(), at);
            printf("\n");
        }
        fflush(stdout);
    }
    printf("load average after: %s\n", loadAverage().c_str());
    return 0;
}
