#pragma once

#include "model/session/BrowserSession.hpp"
#include "model/session/SessionError.hpp"

#include <optional>
#include <string>

namespace norvale {

// The session file of one window. Holds nothing but the file's path and works
// synchronously on the caller's thread. An oversized, undecodable or invalid
// file is never overwritten: it is moved aside as "session-corrupt-<UUID>.json"
// in the same folder, whichever window it belonged to.
class SessionRepository {
public:
    static constexpr const char* primaryFileName = "session-v1.json";
    static constexpr const char* keptCopyStem = "session";

    explicit SessionRepository(std::string filePath) : filePath_(std::move(filePath)) {}

    // The main window's file in the state folder; creates the user's data
    // folder when it is missing and throws SystemError when that fails.
    static std::string defaultFilePath();
    // The file of another window, beside this one: "session-window-" and the
    // window's id in upper case.
    SessionRepository forWindow(const Uuid& windowID) const;

    const std::string& filePath() const { return filePath_; }

    // The validated session, or none when there is no file. Throws
    // SessionError::recovered after moving an unreadable file aside, and
    // SystemError, with the file left where it is, when the file cannot be
    // examined or read, or cannot be moved aside. A tab map that fails its
    // check is left out; the rest of the session is kept.
    std::optional<BrowserSession> load() const;

    // Validates, encodes and writes atomically. Throws SessionError::invalid
    // or SessionError::tooLarge (nothing written), or SystemError from making
    // the folder or writing. Callers pass the session's writableCopy().
    void save(BrowserSession session) const;

private:
    // Moves the file aside and returns the kept copy's file name.
    std::string preserveUnreadableFile() const;

    std::string filePath_;
};

}  // namespace norvale
