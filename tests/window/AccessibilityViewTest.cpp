// The window as a screen reader meets it: the real application on the AT-SPI
// bus, its accessible tree read by another process, and controls pressed
// through the action interface.

#include "foundation/Language.hpp"
#include "model/store/BrowserOverlay.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"
#include "panels/settings/SettingsSection.hpp"
#include "tabmap/TabMapView.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include "WholeWindowFixture.hpp"

#include <nlohmann/json.hpp>

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace norvale {
namespace {

using test::runMainLoopUntil;
using test::spinMainLoop;

struct Node {
    std::vector<int> path;
    std::vector<int> parent;
    std::string role;
    std::string name;
    std::string description;
    bool sensitive = false;
    std::vector<std::string> actions;
};

struct ReaderRun {
    bool finished = false;
    int status = -1;
    std::string out;
};

// An accessibility bus of the test's own: a bus daemon with the
// accessibility configuration on a socket in the test's folder, so that no
// other test of the session can take it away. GTK and the reader both find
// it through AT_SPI_BUS_ADDRESS, and the registry it starts on demand reads
// that too.
class AccessibilityBus {
public:
    explicit AccessibilityBus(const std::string& folder) : address_("unix:path=" + folder + "/a11y-bus") {
        g_setenv("AT_SPI_BUS_ADDRESS", address_.c_str(), TRUE);
        const std::string addressOption = "--address=" + address_;
        const char* argv[] = {"dbus-daemon", "--nofork", "--config-file=/usr/share/defaults/at-spi2/accessibility.conf",
                              addressOption.c_str(), nullptr};
        GError* error = nullptr;
        // Silenced: the registry it starts inherits its output, which must
        // not keep the test's own output open after the test.
        daemon_ = g_subprocess_newv(
            argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &error);
        if (!daemon_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        const std::string socket = folder + "/a11y-bus";
        EXPECT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(socket); }));
    }
    ~AccessibilityBus() {
        if (daemon_) {
            g_subprocess_send_signal(daemon_, SIGTERM);
            g_subprocess_wait(daemon_, nullptr, nullptr);
            g_object_unref(daemon_);
        }
    }

private:
    std::string address_;
    GSubprocess* daemon_ = nullptr;
};

// Runs the reader while this process's main loop keeps answering the bus.
ReaderRun runReader(const std::vector<std::string>& words) {
    std::vector<const char*> argv{NORVALE_ATSPI_READER, nullptr};
    argv.pop_back();
    const std::string pid = std::to_string(getpid());
    argv.push_back(pid.c_str());
    for (const auto& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    ReaderRun run;
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (!process) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return run;
    }
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<ReaderRun*>(data);
            char* out = nullptr;
            if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr)) {
                r->out = out ? out : "";
                r->status = g_subprocess_get_exit_status(G_SUBPROCESS(source));
            }
            g_free(out);
            r->finished = true;
        },
        &run);
    EXPECT_TRUE(runMainLoopUntil([&] { return run.finished; }, 120));
    if (!run.finished) g_subprocess_force_exit(process);
    runMainLoopUntil([&] { return run.finished; }, 5);
    g_object_unref(process);
    return run;
}

std::vector<Node> readTree() {
    const ReaderRun run = runReader({"dump"});
    EXPECT_EQ(run.status, 0);
    std::vector<Node> nodes;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line);
        Node node;
        node.path = json["path"].get<std::vector<int>>();
        if (!json["parent"].is_null()) node.parent = json["parent"].get<std::vector<int>>();
        node.role = json["role"];
        node.name = json["name"];
        node.description = json["description"];
        node.sensitive = json["sensitive"];
        node.actions = json["actions"].get<std::vector<std::string>>();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The roles a person reaches and acts on; everything else (labels, images,
// the boxes around them) a screen reader reads through these or skips.
bool isControl(const std::string& role) {
    static const std::set<std::string> roles{
        "push button", "toggle button", "check box", "radio button", "switch",    "entry",
        "password text", "slider",      "spin button", "combo box", "menu item", "check menu item",
        "radio menu item", "list item", "table row",  "page tab",  "link",      "tree item",
        "search box"};
    return roles.count(role) > 0;
}

// A name the toolkit made up from the widget's class, not one given to it.
bool isTypeName(const std::string& name) {
    return name.rfind("gtkmm__", 0) == 0 ||
           (name.size() > 3 && name.rfind("Gtk", 0) == 0 && std::isupper(static_cast<unsigned char>(name[3])) &&
            name.find(' ') == std::string::npos);
}

std::string describe(const std::vector<Node>& nodes, const Node& node) {
    std::map<std::vector<int>, const Node*> byPath;
    for (const Node& n : nodes) byPath[n.path] = &n;
    std::string trail;
    for (std::vector<int> at = node.parent; !at.empty(); at.pop_back())
        if (auto found = byPath.find(at); found != byPath.end() && !found->second->name.empty() &&
                                          !isTypeName(found->second->name)) {
            trail = " in \"" + found->second->name + "\"";
            break;
        }
    return node.role + " \"" + node.name + "\"" + trail;
}

// What is wrong with the controls of the tree: unnamed, named by type, or
// one control exposed twice (as its own child, or twice in one parent).
std::vector<std::string> faults(const std::vector<Node>& nodes) {
    std::vector<std::string> found;
    std::map<std::vector<int>, const Node*> byPath;
    for (const Node& n : nodes) byPath[n.path] = &n;
    std::map<std::pair<std::vector<int>, std::string>, int> inParent;
    for (const Node& node : nodes) {
        if (!isControl(node.role)) continue;
        if (node.name.empty() || isTypeName(node.name)) found.push_back("no name: " + describe(nodes, node));
        if (++inParent[{node.parent, node.role + "\n" + node.name}] == 2)
            found.push_back("twice in one parent: " + describe(nodes, node));
        for (std::vector<int> at = node.parent; !at.empty(); at.pop_back())
            if (auto outer = byPath.find(at);
                outer != byPath.end() && isControl(outer->second->role) && outer->second->name == node.name) {
                found.push_back("inside itself: " + describe(nodes, node));
                break;
            }
    }
    return found;
}

class AccessibilityViewTest : public test::WholeWindowTest {
protected:
    test::TempFolder busFolder;
    std::unique_ptr<AccessibilityBus> bus;

    void SetUp() override {
        // GTK speaks to the accessibility bus only when asked before its
        // first widget.
        g_setenv("GTK_A11Y", "atspi", TRUE);
        g_unsetenv("NO_AT_BRIDGE");
        bus = std::make_unique<AccessibilityBus>(busFolder.path());
        test::WholeWindowTest::SetUp();
    }

    // Every panel, the tab map and the sidebar both ways, read as a screen
    // reader reads them; then a card of the map, a tab row and a panel's
    // close button pressed through the action interface.
    void readAndPress() {
        test::FixtureServer server;
        server.serve("/alpha", "<title>Alpha</title><p>Alpha</p>");
        server.serve("/bravo", "<title>Bravo</title><p>Bravo</p>");
        server.serve("/charlie", "<title>Charlie</title><p>Charlie</p>");
        // Alpha is opened from Charlie, which is then closed: Charlie stays
        // on the tab map as a closed card.
        auto charlie = openPage(server.url("/charlie"));
        ASSERT_TRUE(charlie);
        ASSERT_TRUE(runMainLoopUntil([&] { return charlie->title.get() == "Charlie"; }));
        ASSERT_TRUE(store().openTab(*WebAddress::parse(server.url("/alpha")), TabPlacement::front, charlie->id()));
        auto alpha = store().selectedTab();
        ASSERT_TRUE(runMainLoopUntil([&] { return alpha->title.get() == "Alpha" && !alpha->isLoading.get(); }));
        store().closeTab(charlie->id());
        charlie.reset();
        openPage(server.url("/bravo"));
        std::vector<std::string> found;
        auto check = [&](const std::string& where) {
            const auto nodes = readTree();
            EXPECT_GT(nodes.size(), 20u) << where;
            for (const auto& fault : faults(nodes)) found.push_back(where + ": " + fault);
        };
        auto settled = [&](BrowserOverlay::Kind kind, bool shown) {
            auto* bin = root->panelBin(kind);
            return (shown ? bin && bin->get_mapped() && bin->child() : true) && (!bin || !bin->animating()) &&
                   root->leavingPanelCount() == 0;
        };

        dockSidebar();
        check("docked sidebar");
        // The panels the window has, with the address overlay and find bar.
        std::set<BrowserOverlay::Kind> kinds{BrowserOverlay::Kind::address, BrowserOverlay::Kind::find};
        for (const auto& [kind, make] : root->parts().panels) kinds.insert(kind);
        for (BrowserOverlay::Kind kind : kinds) {
            if (kind == BrowserOverlay::Kind::address)
                store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
            else
                store().setOverlay(kind);
            ASSERT_TRUE(runMainLoopUntil([&] { return settled(kind, true); })) << static_cast<int>(kind);
            const std::string where = "panel " + std::to_string(static_cast<int>(kind));
            if (kind == BrowserOverlay::Kind::settings) {
                // Looked up anew each time: reading the tree runs the main
                // loop, and a panel is rebuilt whenever it opens again.
                for (SettingsSection section : allSettingsSections) {
                    auto* settings = test::findWidget<BrowserSettingsPanel>(controller->window());
                    ASSERT_TRUE(settings) << "section " << static_cast<int>(section);
                    ASSERT_EQ(store().overlay(), BrowserOverlay(kind));
                    settings->selectSection(section);
                    check(where + " section " + std::to_string(static_cast<int>(section)));
                }
            } else {
                check(where);
            }
            store().setOverlay(std::nullopt);
            ASSERT_TRUE(runMainLoopUntil([&] { return settled(kind, false); }));
        }
        store().toggleTabMap();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return store().tabMapVisible() && test::findWidget<TabMapView>(controller->window()); }));
        check("tab map");
        // The map is a group named "Tab Map" holding one button per card,
        // named by the card's title and described by what pressing it does.
        {
            const auto nodes = readTree();
            const Node* group = nullptr;
            for (const Node& node : nodes)
                if (node.name == "Tab Map" && node.role == "panel") group = &node;
            ASSERT_TRUE(group) << "no group \"Tab Map\"";
            std::map<std::string, std::pair<std::string, bool>> cards;
            for (const Node& node : nodes) {
                if (node.parent != group->path) continue;
                EXPECT_EQ(node.role, "push button") << node.name;
                cards[node.name] = {node.description, node.sensitive};
            }
            const std::string open = localizedText("Open Tab", "Sekmeye Git");
            const std::map<std::string, std::pair<std::string, bool>> expected{
                {"Alpha", {open, true}},
                {"Bravo", {open, true}},
                {"Charlie · " + localizedText("Closed", "Kapalı"), {localizedText("Show Address", "Adresi Göster"), true}},
            };
            EXPECT_EQ(cards, expected);
        }
        // Pressing a card's button opens its tab and closes the map.
        ASSERT_EQ(store().selectedTab()->title.get(), "Bravo");
        ReaderRun pressed = runReader({"act", "push button", "Alpha", "Tab Map"});
        EXPECT_EQ(pressed.status, 0);
        EXPECT_TRUE(runMainLoopUntil([&] {
            return store().selectedTab()->title.get() == "Alpha" && !store().tabMapVisible() &&
                   !test::findWidget<TabMapView>(controller->window());
        }));
        floatSidebar();
        check("floating sidebar");
        for (const auto& fault : found) ADD_FAILURE() << fault;

        // A screen reader selects a tab by pressing its row ...
        ASSERT_EQ(store().selectedTab()->title.get(), "Alpha");
        pressed = runReader({"act", "page tab", "Bravo"});
        EXPECT_EQ(pressed.status, 0);
        EXPECT_TRUE(runMainLoopUntil([&] { return store().selectedTab()->title.get() == "Bravo"; }));
        // ... and closes a panel with its close button.
        store().setOverlay(BrowserOverlay::Kind::settings);
        ASSERT_TRUE(runMainLoopUntil([&] { return settled(BrowserOverlay::Kind::settings, true); }));
        pressed = runReader({"act", "push button", localizedText("Close settings", "Ayarları kapat")});
        EXPECT_EQ(pressed.status, 0);
        EXPECT_TRUE(runMainLoopUntil([&] { return !store().overlay(); }));
    }
};

class TurkishAccessibilityViewTest : public AccessibilityViewTest {
protected:
    AppLanguage startLanguage() const override { return AppLanguage::tr; }
};

TEST_F(AccessibilityViewTest, EveryControlHasItsNameOnceAndCanBePressed) { readAndPress(); }

TEST_F(TurkishAccessibilityViewTest, EveryControlHasItsNameOnceAndCanBePressed) { readAndPress(); }

}  // namespace
}  // namespace norvale
