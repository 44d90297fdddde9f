#pragma once

#include "foundation/Json.hpp"

#include <functional>
#include <optional>
#include <string>

namespace norvale {

// The two download settings of the preferences, read at each decision.
struct DownloadSettings {
    // Every download asks where to save it.
    bool askDownloadLocation = false;
    // The folder chosen in the settings; none means the Downloads folder.
    std::optional<Bytes> downloadDirectoryBookmark;
};

// A folder kept across runs: on Linux the folder's absolute path in UTF-8.
// Resolving checks that the folder still exists.
Bytes makeFolderBookmark(const std::string& folder);
std::optional<std::string> resolveFolderBookmark(const Bytes& bookmark);

// The user's Downloads folder, or none when the system names none.
std::optional<std::string> downloadsDirectory();

// Where a new download goes, before its file name is chosen.
struct DownloadFolderDecision {
    // The folder, or none when the download cannot go anywhere.
    std::optional<std::string> folder;
    // The record's failure text when there is no folder.
    std::string failure;
    // The person picks the file in a save dialog opened in `folder`.
    bool askWhereToSave = false;
    // The settings' folder bookmark, kept with the record.
    std::optional<Bytes> bookmark;
};

// The folder chosen in the settings when its bookmark resolves (a bookmark
// that does not resolve fails; the Downloads folder is not used instead),
// else the Downloads folder. Without a save dialog the folder is created.
// `settings` is none once the preferences are gone: then the Downloads
// folder is used without a question.
DownloadFolderDecision decideDownloadFolder(const std::optional<std::string>& downloadsFolder,
                                            const std::optional<DownloadSettings>& settings);

// Asks where to save a file: opens in `folder` with `name` filled in and
// answers `chosen` once, with the chosen path or none when dismissed.
using SaveLocationChooser = std::function<void(const std::string& folder, const std::string& name,
                                               std::function<void(std::optional<std::string> path)> chosen)>;
// The platform's save dialog (portal-aware), free-standing.
SaveLocationChooser fileChooserSaveLocation();

}  // namespace norvale
