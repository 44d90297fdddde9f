#pragma once

// Path forms shared by a local document and the rules that confine its page:
// paths split into components and standardized without touching the disk, or
// with symbolic links resolved, and turned back into file URLs.

#include <string>
#include <string_view>
#include <vector>

namespace norvale::localpaths {

// The non-empty components between the slashes.
std::vector<std::string> components(std::string_view path);
// "/" followed by the components joined by "/"; "/" for none.
std::string joined(const std::vector<std::string>& parts);

// "." and ".." taken out without touching the disk.
std::string standardizedPath(std::string_view path);
// Symbolic links resolved as far as the path exists, then standardized.
std::string resolvedPath(const std::string& path);

// The file URL of an absolute path, escaped as GLib escapes it; empty when
// the path cannot be one.
std::string fileURLOf(const std::string& path);

}  // namespace norvale::localpaths
