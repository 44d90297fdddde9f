#include "page/InstalledApplication.hpp"

#include "foundation/AtomicJSONFile.hpp"

#include <gio/gio.h>

#include <climits>
#include <cstdlib>

namespace norvale {

namespace {

std::string resolvedPath(const char* path) {
    if (!path || !*path) return {};
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string();
}

std::string thisExecutable() {
    static const std::string path = resolvedPath("/proc/self/exe");
    return path;
}

}  // namespace

InstalledApplication InstalledApplication::from(GAppInfo* info) {
    InstalledApplication application;
    if (!info) return application;
    if (const char* id = g_app_info_get_id(info)) application.id = id;
    if (const char* name = g_app_info_get_display_name(info)) application.displayName = name;
    if (const char* executable = g_app_info_get_executable(info)) application.executable = executable;
    application.appInfo = GObjectHolder<GAppInfo>::retain(info);
    return application;
}

std::string thisApplicationID() { return AtomicJSONFile::applicationIdentifier() + ".desktop"; }

bool isThisApplication(const InstalledApplication& application) {
    if (!application.executable.empty()) {
        GMallocHolder<char> found(g_find_program_in_path(application.executable.c_str()));
        const std::string program = resolvedPath(found.get());
        if (!program.empty() && program == thisExecutable()) return true;
    }
    return !application.id.empty() && application.id == thisApplicationID();
}

}  // namespace norvale
