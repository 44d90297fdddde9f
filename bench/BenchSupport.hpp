#pragma once

#include <glib.h>

#include <cstdlib>
#include <string>

namespace norvale::bench {

// One temporary folder per benchmark process, removed when the process ends.
inline const std::string& temporaryFolder() {
    static const std::string folder = [] {
        char* dir = g_dir_make_tmp("norvale-bench-XXXXXX", nullptr);
        std::string s = dir;
        g_free(dir);
        std::atexit([] {
            const std::string command = "rm -rf '" + temporaryFolder() + "'";
            if (std::system(command.c_str()) != 0) {
            }
        });
        return s;
    }();
    return folder;
}

}  // namespace norvale::bench
