#pragma once

#include <glib.h>

#include <filesystem>
#include <string>

namespace norvale::bench {

// One temporary folder per benchmark process, removed when the process ends.
inline const std::string& temporaryFolder() {
    struct Folder {
        std::string path;
        Folder() {
            char* dir = g_dir_make_tmp("norvale-bench-XXXXXX", nullptr);
            path = dir;
            g_free(dir);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace norvale::bench
