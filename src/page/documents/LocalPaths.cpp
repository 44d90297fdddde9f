/*
 * Splits a path into its named parts, drops "." and applies "..", and joins the rest behind a
 * leading slash. resolvedPath lets the disk resolve links first, then runs the same textual pass,
 * so both forms look alike.
 */
#include "page/documents/LocalPaths.hpp"

#include "foundation/GObjectHolder.hpp"

#include <glib.h>

#include <filesystem>

namespace norvale::localpaths {

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The last round sets start past path.size(), which ends the loop; "/a//b/" gives "a" and "b".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string standardizedPath(std::string_view path) {
    std::vector<std::string> parts;
    for (auto& part : components(path)) {
        if (part == ".") continue;
        if (part == "..") {
            // At the root ".." is dropped: "/../x" becomes "/x".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    return joined(parts);
}

std::string resolvedPath(const std::string& path) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    // On an error the purely textual form is used, with its links unresolved.
    return error ? standardizedPath(path) : standardizedPath(resolved.string());
}

std::string fileURLOf(const std::string& path) {
    GMallocHolder<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get() ? std::string(uri.get()) : std::string();
}

}  // namespace norvale::localpaths
