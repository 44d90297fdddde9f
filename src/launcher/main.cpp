// The `norvale` command. When the browser already runs in this session, it
// hands the addresses over to it and ends, having loaded no more than GIO;
// otherwise it becomes the browser itself (exec, so the process and its id
// stay the ones the desktop started). Should the browser end between the
// check and the hand-over, that one launch opens nothing.

#include "app/ApplicationID.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The browser's own program: beside this one in a build, else where it was
// installed.
std::string browserProgram() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        char* folder = g_path_get_dirname(self);
        std::string beside = std::string(folder) + "/norvale-browser";
        g_free(folder);
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return NORVALE_BROWSER_PROGRAM;
}

[[noreturn]] void becomeTheBrowser(char* argv[]) {
    // argv[0] stays as it was: the browser takes its program name (and so its
    // window class) from it.
    const std::string program = browserProgram();
    execv(program.c_str(), argv);
    std::fprintf(stderr, "norvale: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    std::exit(127);
}

// What the toolkit's own launch passes on: the startup notification the
// desktop gave this launch, so the running browser's window may come
// forward.
void addStartupNotification(GApplication*, GVariantBuilder* builder) {
    if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN"))
        g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
    if (const char* id = g_getenv("DESKTOP_STARTUP_ID"))
        g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(id));
}

// Whether the browser holds its name on the session bus.
bool browserIsRunning() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", norvale::applicationID), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
}

using Launcher = GApplication;
using LauncherClass = GApplicationClass;
G_DEFINE_TYPE(Launcher, launcher, G_TYPE_APPLICATION)
void launcher_init(Launcher*) {}
void launcher_class_init(LauncherClass* klass) { klass->add_platform_data = addStartupNotification; }

}  // namespace

int main(int argc, char* argv[]) {
    // Options are the browser's to read.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') becomeTheBrowser(argv);

    // Only a browser that runs gets the addresses; this process never takes
    // the browser's name on the bus, so the browser it may become finds the
    // name free.
    if (!browserIsRunning()) becomeTheBrowser(argv);
    GApplication* launcher =
        G_APPLICATION(g_object_new(launcher_get_type(), "application-id", norvale::applicationID, "flags",
                                   GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_IS_LAUNCHER), nullptr));
    GError* error = nullptr;
    if (!g_application_register(launcher, nullptr, &error)) {
        g_error_free(error);
        g_object_unref(launcher);
        becomeTheBrowser(argv);
    }
    std::vector<GFile*> files;
    for (int i = 1; i < argc; ++i) files.push_back(g_file_new_for_commandline_arg(argv[i]));
    if (files.empty())
        g_application_activate(launcher);
    else
        g_application_open(launcher, files.data(), static_cast<int>(files.size()), "");
    for (GFile* file : files) g_object_unref(file);
    // The call is on its way before the process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(launcher))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(launcher);
    return 0;
}
