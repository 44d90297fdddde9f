/*
 * Gives tests scratch folders and small file helpers. TempStateHome puts data, config and cache
 * paths under one temporary root and points the XDG variables at them until it is destroyed, when
 * the earlier values return. The environment belongs to the whole process, so overlapping holders
 * must end in reverse order of creation.
 */
#include "support/TempFolder.hpp"

#include "foundation/AtomicJSONFile.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace norvale::test {

TempFolder::TempFolder() {
    GError* error = nullptr;
    char* dir = g_dir_make_tmp("norvale-test-XXXXXX", &error);
    if (!dir) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot make a temporary folder: " + message);
    }
    path_ = dir;
    g_free(dir);
}

TempFolder::~TempFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {
constexpr const char* kVariables[3] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
}

TempStateHome::TempStateHome() {
    dataHome_ = root_.file("data");
    const std::string values[3] = {dataHome_, root_.file("config"), root_.file("cache")};
    for (int i = 0; i < 3; ++i) {
        // The flag tells an unset variable from an empty one: the first is removed again at the
        // end, the second is set back to empty.
        if (const char* old = g_getenv(kVariables[i])) {
            had_[i] = true;
            saved_[i] = old;
        }
        g_setenv(kVariables[i], values[i].c_str(), TRUE);
    }
}

TempStateHome::~TempStateHome() {
    for (int i = 0; i < 3; ++i) {
        if (had_[i])
            g_setenv(kVariables[i], saved_[i].c_str(), TRUE);
        else
            g_unsetenv(kVariables[i]);
    }
}

std::string TempStateHome::stateFolder() const {
    return dataHome_ + "/" + AtomicJSONFile::applicationIdentifier();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// A folder that cannot be opened gives an empty list. Names are sorted because directory order is
// unspecified, so tests can compare the whole list.
std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace norvale::test
