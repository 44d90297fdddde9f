#pragma once

// Texts that carry a value (a file name, an error text, a host, a number).
// Each builder makes the English and the Turkish sentence whole, in each
// language's own word order, and returns the one for the interface language.
// Texts without a value stand as pairs where they are used. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace norvale {

// State files and storage
std::string preferencesPreservedMessage(std::string_view name);
std::string preferencesReadFailedMessage(std::string_view error);
std::string preferencesSaveFailedMessage(std::string_view error);
std::string unreadableFilePreservedMessage(std::string_view name);
std::string sessionReadFailedMessage(std::string_view error);
std::string sessionPreservedMessage(std::string_view name);
std::string historyPreservedMessage(std::string_view name);
std::string historyReadFailedMessage(std::string_view error);
std::string historySaveFailedMessage(std::string_view error);
std::string historyDeleteFailedMessage(std::string_view error);
std::string bookmarksPreservedMessage(std::string_view name);
std::string bookmarksReadFailedMessage(std::string_view error);
std::string downloadHistoryPreservedMessage(std::string_view name);
std::string downloadHistorySaveFailedMessage(std::string_view error);
std::string downloadFolderFailedMessage(std::string_view error);
std::string blockerRulesFailedMessage(std::string_view error);
std::string syncPrepareFailedMessage(std::string_view error);
std::string defaultBrowserFailedMessage(std::string_view error);
std::string folderSaveFailedMessage(std::string_view error);
std::string imageDownloadFailedMessage(std::string_view error);
std::string imageSaveFailedMessage(std::string_view error);

// Limits
std::string tabLimitMessage(long long n);
std::string windowLimitMessage(long long n);
std::string pageLimitMessage(long long n);

// Notices after a command
std::string linkBookmarkedMessage(std::string_view title);
std::string linkCopiedMessage(long long n);
std::string blockerTurnedOffMessage(std::string_view host);
std::string blockerTurnedOnMessage(std::string_view host);
std::string imageSavedMessage(std::string_view name);
std::string bookmarksImportedMessage(long long n);

// Titles, labels and lines
std::string saveImageToFolderTitle(std::string_view folder);
std::string blockerOffForSiteTitle(std::string_view host);
std::string blockerOnForSiteTitle(std::string_view host);
std::string blockerOffForSiteLabel(std::string_view host);
std::string pageLoadedLine(std::string_view address);
std::string saveFolderMessage(std::string_view folder);
std::string imageFolderMessage(std::string_view folder);
std::string versionLine(std::string_view version);
std::string savedToFolderMessage(std::string_view folder);
std::string siteCountLabel(long long n);
std::string deleteSiteDataLabel(std::string_view site);
std::string addressErrorLabel(std::string_view text);
std::string dragToMoveHint(std::string_view title);
std::string closeTabLabel(std::string_view title);
std::string pinnedTabLabel(std::string_view title);

// Prompts
std::string missingApplicationMessage(std::string_view scheme);
std::string deleteSiteDataPrompt(std::string_view site);
std::string chooseFilePrompt(std::string_view site);
std::string authenticationPrompt(std::string_view site);
std::string devicePermissionPrompt(std::string_view site, std::string_view device);
std::string locationPermissionPrompt(std::string_view site);
// With a non-empty site: "Allow <site> to open this link in <app>?";
// otherwise "Open this link in <app>?".
std::string openInApplicationPrompt(std::string_view app, std::optional<std::string_view> site = std::nullopt);

// The folder-save failure as the settings panel and the window model show it;
// both are exactly folderSaveFailedMessage.
std::string settingsFolderSaveFailedMessage(std::string_view error);
std::string windowFolderSaveFailedMessage(std::string_view error);

}  // namespace norvale
