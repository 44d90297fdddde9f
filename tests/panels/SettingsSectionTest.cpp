// The settings panel's plain rules: which texts name a section, which width
// gets the side list, and registering the browser for web links.

#include "panels/settings/DefaultBrowser.hpp"
#include "panels/settings/SettingsSection.hpp"

#include "support/TempFolder.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

using namespace norvale;

// The match is exact: "Sync", "contextmenu" and " general" differ from a raw value only by case or
// a leading space and still name nothing, so the lookup neither folds case nor trims.
TEST(SettingsSection, OnlyTheSixRawValuesNameASection) {
    const struct {
        const char* raw;
        std::optional<SettingsSection> section;
    } cases[] = {
        {"general", SettingsSection::general},   {"downloads", SettingsSection::downloads},
        {"privacy", SettingsSection::privacy},   {"contextMenu", SettingsSection::contextMenu},
        {"sync", SettingsSection::sync},         {"about", SettingsSection::about},
        {"Sync", std::nullopt},                  {"", std::nullopt},
        {"contextmenu", std::nullopt},           {" general", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(settingsSectionFromRaw(c.raw), c.section) << '"' << c.raw << '"';
    // The round trip covers sections that are in the list but have no row in the table above.
    for (SettingsSection section : allSettingsSections)
        EXPECT_EQ(settingsSectionFromRaw(rawValue(section)), section);
    // The explicit length of 9 takes in the seven letters, the NUL and the "x". A lookup that
    // treated the view as a C string would stop at the NUL and wrongly accept "general".
    EXPECT_EQ(settingsSectionFromRaw(std::string_view("general\0x", 9)), std::nullopt);
}

TEST(SettingsSection, TheSideListNeedsASectionAreaOf580) {
    // The bound is inclusive: 579 is still too narrow and 580 is enough.
    EXPECT_FALSE(settingsUsesSideList(0));
    EXPECT_FALSE(settingsUsesSideList(579));
    EXPECT_TRUE(settingsUsesSideList(580));
    EXPECT_TRUE(settingsUsesSideList(900));
}

namespace {

// The browser's desktop file in a data folder of the test's own, pointing at
// a program that exists (the desktop's registry skips entries whose program
// is missing).
struct DesktopFile {
    // Declared first, because the constructor body asks it for the data folder.
    test::TempStateHome home;
    std::string id = "org.example.SettingsTest.desktop";
    DesktopFile() {
        const std::string folder = home.dataHome() + "/applications";
        g_mkdir_with_parents(folder.c_str(), 0700);
        test::writeFile(folder + "/" + id,
                        "[Desktop Entry]\nType=Application\nName=Norvale\nExec=true %U\n"
                        "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
    }
    // Read afresh on each call, so it must come after the registration it checks. It needs
    // XDG_CONFIG_HOME to be set.
    std::string mimeapps() const {
        const char* config = g_getenv("XDG_CONFIG_HOME");
        return test::readFile(std::string(config) + "/mimeapps.list");
    }
};

}  // namespace

TEST(DefaultBrowser, RegistersForHttpThenHttps) {
    DesktopFile desktop;
    std::vector<std::string> asked;
    // The callback stands in for the desktop's registry: it notes the type it is asked for and
    // reports success, so both steps run and the test registers nothing itself.
    const std::string message = makeDefaultBrowser(desktop.id, [&](GAppInfo*, const std::string& type, std::string&) {
        asked.push_back(type);
        return true;
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"x-scheme-handler/http", "x-scheme-handler/https"}));
    EXPECT_EQ(message, "Norvale was set as the default browser for HTTP and HTTPS links.");
}

TEST(DefaultBrowser, AFailedHttpStepLeavesHttpsUntried) {
    DesktopFile desktop;
    std::vector<std::string> asked;
    const std::string message =
        makeDefaultBrowser(desktop.id, [&](GAppInfo*, const std::string& type, std::string& error) {
            asked.push_back(type);
            // The text left in the third argument is what the message ends with, after the fixed
            // opening words.
            error = "Permission denied";
            return false;
        });
    // Returning false for http ends the run, so https never reaches the callback.
    EXPECT_EQ(asked, (std::vector<std::string>{"x-scheme-handler/http"}));
    EXPECT_EQ(message, "The default browser could not be changed: Permission denied");
}

TEST(DefaultBrowser, TheDesktopRegistryWritesBothSchemes) {
    DesktopFile desktop;
    // Without a callback the real registration runs, and its result is then read back from the
    // list file.
    EXPECT_EQ(makeDefaultBrowser(desktop.id), "Norvale was set as the default browser for HTTP and HTTPS links.");
    const std::string list = desktop.mimeapps();
    // The "=" matters: without it, the search for http would also be satisfied by the https line.
    EXPECT_NE(list.find("x-scheme-handler/http=" + desktop.id), std::string::npos) << list;
    EXPECT_NE(list.find("x-scheme-handler/https=" + desktop.id), std::string::npos) << list;
}

TEST(DefaultBrowser, AMissingDesktopFileIsNamedAndNothingIsTried) {
    // A fresh home with no desktop file written into it, so the lookup of the id has to fail
    // before any step is tried.
    test::TempStateHome home;
    bool asked = false;
    const std::string message = makeDefaultBrowser("org.example.Missing.desktop", [&](GAppInfo*, const std::string&,
                                                                                     std::string&) {
        asked = true;
        return true;
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(message,
              "The default browser could not be changed: The desktop file org.example.Missing.desktop was not found.");
}
