// The window list "windows-v1.json": which windows the next start reopens,
// and restoring them.

#include "app/BrowserWindows.hpp"

#include "foundation/Errors.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace norvale {

namespace {

std::string indexWarningText() {
    return localizedText(
        "The window list could not be read; your saved files are preserved. A first session was opened.",
        "Pencere listesi okunamadı; kayıtlı dosyalar korunuyor. İlk oturum açıldı.");
}

// The list as written, or none when it cannot be used. Never moves or
// changes the file.
std::optional<BrowserWindows::Index> readIndex(const std::string& path) {
    try {
        const AtomicJSONFile file(path, BrowserWindows::indexMaximumBytes);
        const auto text = file.readTextInPlace();
        if (!text) return std::nullopt;
        return BrowserWindows::Index::read(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void BrowserWindows::restoreWindows(RestoredTabWake wake) {
    g_return_if_fail(isMainThread());
    if (!entries_.empty()) return;
    std::vector<Uuid> candidates{lastClosedID_ ? *lastClosedID_ : mainWindowID()};
    std::optional<Uuid> listedActive;
    const auto path = indexPath();
    if (!lastClosedID_ && path && g_file_test(path->c_str(), G_FILE_TEST_EXISTS)) {
        if (auto index = readIndex(*path)) {
            candidates = index->windowIDs;
            listedActive = index->activeID;
        } else {
            // Not written again in this run, so the file stays as it is for
            // whoever wants to look at it.
            indexWritable_ = false;
            indexWarning_ = indexWarningText();
        }
    }
    if (preferences_->stored().restoreWindows.value_or(true)) {
        for (const auto& id : candidates) openWindow(id, WindowPrivacy::ordinary, wake);
        const bool listed =
            listedActive && std::find(candidates.begin(), candidates.end(), *listedActive) != candidates.end();
        activeID_ = listed ? *listedActive : candidates.front();
        if (indexWarning_)
            if (auto active = activeController()) active->store()->notice.set(*indexWarning_);
        saveIndex();
    } else {
        const Uuid fresh = Uuid::random();
        openWindow(fresh, WindowPrivacy::ordinary, wake);
        activeID_ = fresh;
        saveIndex();
    }
}

void BrowserWindows::wakeSelectedTabs() {
    for (const auto& e : entries_) e.controller->store()->wakeSelectedTab();
}

void BrowserWindows::saveIndex() {
    if (!indexWritable_) return;
    const auto path = indexPath();
    if (!path) return;
    Index index;
    for (const auto& e : entries_)
        if (!e.isPrivate()) index.windowIDs.push_back(e.id);
    if (index.windowIDs.empty()) index.windowIDs.push_back(lastClosedID_ ? *lastClosedID_ : mainWindowID());
    if (activeID_ && std::find(index.windowIDs.begin(), index.windowIDs.end(), *activeID_) != index.windowIDs.end())
        index.activeID = activeID_;
    try {
        GMallocHolder<char> folder(g_path_get_dirname(path->c_str()));
        if (g_mkdir_with_parents(folder.get(), 0700) != 0) throw SystemError::fromErrno(errno);
        // The list has no size limit of its own when written: 64 ids at most.
        AtomicJSONFile(*path, std::numeric_limits<std::int64_t>::max()).save(index);
    } catch (const std::exception& error) {
        if (auto active = activeController())
            active->store()->notice.set("Pencere listesi kaydedilemedi: " + errorDescription(error));
    }
}

}  // namespace norvale
