/*
 * Describes installed applications from GIO's GAppInfo, recognises the running browser among them,
 * and opens an address with one. An InstalledApplication holds its own strings and its own
 * reference to the GAppInfo, so it does not depend on the caller's. Recognition and launching both
 * work from that record. A launch is asynchronous: its state goes to GIO as callback data and is
 * taken back when the launch finishes.
 */
#include "page/InstalledApplication.hpp"

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/CallbackData.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace norvale {

namespace {

std::string resolvedPath(const char* path) {
    // Empty means that no path could be resolved, for null, empty or failing input alike, so
    // callers must not treat two empty results as the same file.
    if (!path || !*path) return {};
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string();
}

std::string thisExecutable() {
    // Resolved on the first call and kept for the life of the process.
    static const std::string path = resolvedPath("/proc/self/exe");
    return path;
}

}  // namespace

InstalledApplication InstalledApplication::from(GAppInfo* info) {
    InstalledApplication application;
    if (!info) return application;
    // GIO may return null here, and a std::string cannot be assigned from null, so a missing value
    // leaves the field empty.
    if (const char* id = g_app_info_get_id(info)) application.id = id;
    if (const char* name = g_app_info_get_display_name(info)) application.displayName = name;
    if (const char* executable = g_app_info_get_executable(info)) application.executable = executable;
    application.appInfo = GObjectHolder<GAppInfo>::retain(info);
    return application;
}

std::string thisApplicationID() { return AtomicJSONFile::applicationIdentifier() + ".desktop"; }

bool isThisApplication(const InstalledApplication& application) {
    if (!application.executable.empty()) {
        // The desktop file may give a bare program name, which is looked up in PATH; null when
        // nothing is found, which resolvedPath turns into an empty string.
        GMallocHolder<char> found(g_find_program_in_path(application.executable.c_str()));
        const std::string program = resolvedPath(found.get());
        if (!program.empty() && program == thisExecutable()) return true;
    }
    // Also reached when the programs differ: an entry started through a wrapper such as env
    // resolves to the wrapper's file, yet its id can still match.
    return !application.id.empty() && application.id == thisApplicationID();
}

void launchApplication(const InstalledApplication& application, const std::string& address,
                       std::function<void(bool opened)> completion) {
    struct Launch {
        std::function<void(bool)> completion;
        bool withDefault;
    };
    // A launch context gives the application the activation token that lets
    // its window come to the front.
    GObjectHolder<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default())
        context =
            GObjectHolder<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    const auto finished = +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto launch = CallbackData<Launch>::take(data);
        GErrorHolder error;
        // Each finish function must match the call that started the launch. Only a launch through
        // a GAppInfo has that object as its source.
        const bool opened = launch->withDefault
                                ? g_app_info_launch_default_for_uri_finish(result, error.out())
                                : g_app_info_launch_uris_finish(G_APP_INFO(source), result, error.out());
        if (launch->completion) launch->completion(opened);
    };
    // withDefault is set from the same condition as the branch below, so the callback picks the
    // matching finish function.
    gpointer launch = CallbackData<Launch>::make(Launch{std::move(completion), !application.appInfo});
    if (application.appInfo) {
        // The given application, not whatever the default handler is by now.
        GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
        g_app_info_launch_uris_async(application.appInfo.get(), &uris, context.get(), nullptr, finished, launch);
    } else {
        g_app_info_launch_default_for_uri_async(address.c_str(), context.get(), nullptr, finished, launch);
    }
}

}  // namespace norvale
