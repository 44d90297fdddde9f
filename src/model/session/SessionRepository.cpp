/*
 * Loads and saves one window's session through AtomicJSONFile, under one size limit for both
 * directions. A file that cannot be used is kept aside before load() reports it, while save()
 * makes its checks before it writes.
 */
#include "model/session/SessionRepository.hpp"

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Json.hpp"

#include <glib.h>

namespace norvale {

std::string SessionRepository::defaultFilePath() {
    return AtomicJSONFile::inStateFolder(primaryFileName, BrowserSession::maximumBytes).filePath();
}

// The new file sits beside this one: in folder "state", window X gets
// "state/session-window-X.json".
SessionRepository SessionRepository::forWindow(const Uuid& windowID) const {
    GMallocHolder<char> folder(g_path_get_dirname(filePath_.c_str()));
    const std::string name = "session-window-" + windowID.text() + ".json";
    GMallocHolder<char> path(g_build_filename(folder.get(), name.c_str(), nullptr));
    return SessionRepository(path.get());
}

std::string SessionRepository::preserveUnreadableFile() const {
    const std::string kept =
        AtomicJSONFile(filePath_, BrowserSession::maximumBytes).preserveUnreadableFile(keptCopyStem);
    GMallocHolder<char> name(g_path_get_basename(kept.c_str()));
    return name.get();
}

std::optional<BrowserSession> SessionRepository::load() const {
    const AtomicJSONFile file(filePath_, BrowserSession::maximumBytes);
    std::optional<std::string> text;
    try {
        text = file.readTextInPlace();
    } catch (const StoredFileError&) {
        // Too large to be read at all: kept aside unread.
        preserveUnreadableFile();
        throw SessionError::recoveredOversized();
    }
    // No text is not an error: the window simply has no stored session.
    if (!text) return std::nullopt;

    bool readable = true;
    std::optional<BrowserSession> session;
    try {
        auto decoded = json::decode<BrowserSession>(json::parse(*text));
        // Broken maps go before validation, so they cannot cost the window its tabs.
        decoded.leaveOutInvalidTabMaps();
        session = std::move(decoded).validate();
    } catch (const json::DecodingError&) {
        readable = false;
    } catch (const SessionError&) {
        // A well-formed file that breaks a rule, such as another version number, is kept aside
        // like a damaged one.
        readable = false;
    }
    if (!readable) throw SessionError::recovered(preserveUnreadableFile());
    return session;
}

void SessionRepository::save(BrowserSession session) const {
    const BrowserSession valid = std::move(session).validate();
    const std::string text = json::encode(valid.toJSON());
    // Larger text must not be written, because the next load() would refuse to read it and set it
    // aside.
    if (text.size() > static_cast<std::size_t>(BrowserSession::maximumBytes)) throw SessionError::tooLarge();
    AtomicJSONFile(filePath_, BrowserSession::maximumBytes).saveText(text);
}

}  // namespace norvale
