#pragma once

#include <functional>
#include <string>

namespace norvale {

// Limits of a cleaned file name. A name is cut to 200 user-perceived
// characters and to as many bytes as leave room, within the 255-byte name
// limit of Linux file systems, for the largest numbered suffix ("-999") and
// for the ".wkdownload" that WebKit adds to a download's name while it
// writes it.
constexpr std::size_t fileNameCharacterLimit = 200;
constexpr std::size_t fileNameByteLimit = 255 - 4 - 11;
// The name used when nothing usable is left; Turkish in both languages.
constexpr const char* fallbackFileName = "indirilen-dosya";

// Turns a suggested name (from a server, a page or a person) into one safe
// file name inside a folder: path separators, colons, NUL, control characters
// and the bidirectional override and isolate characters become "-" (so a
// name cannot climb out of its folder or disguise its extension), white space
// is trimmed, leading dots go, and the result is never empty.
std::string sanitizedFileName(const std::string& name);

// The stem and the extension of a file name: only the last dot counts, and a
// name that starts or ends with its only dot has no extension.
std::pair<std::string, std::string> splitFileExtension(const std::string& name);

// A path in `folder` for `name` that nothing occupies yet: the name itself,
// else stem-1.ext, stem-2.ext, ... stem-999.ext. A candidate counts as taken
// when anything exists at its path, a dangling symbolic link included, or
// when `reserved` says so. When all of them are taken the stem-999 path is
// returned anyway; callers create the file without replacing anything (so a
// taken name, or a race with another writer, fails instead of overwriting).
std::string uniqueFileURL(const std::string& folder, const std::string& name);
std::string uniqueFileURL(const std::string& folder, const std::string& name,
                          const std::function<bool(const std::string& path)>& reserved);

}  // namespace norvale
