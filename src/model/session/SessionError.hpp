#pragma once

#include "foundation/Errors.hpp"

#include <optional>
#include <string>

namespace norvale {

// What reading and writing a session file report to the window.
class SessionError final : public LocalizedError {
public:
    enum class Kind { recovered, invalid, tooLarge };

    // The file could not be read and was kept aside under `name` (a file
    // name, without its folder); a new session starts.
    static SessionError recovered(std::string name) { return SessionError(Kind::recovered, std::move(name)); }
    // An oversized file was kept aside without being read; the notice
    // describes the copy rather than naming it.
    static SessionError recoveredOversized() { return SessionError(Kind::recovered, std::nullopt); }
    // The session breaks a rule or limit of the file (only saving reports it).
    static SessionError invalid() { return SessionError(Kind::invalid, std::nullopt); }
    // The encoded session is larger than the file may be (only saving).
    static SessionError tooLarge() { return SessionError(Kind::tooLarge, std::nullopt); }

    Kind kind() const { return kind_; }
    // The kept copy's name, or for an oversized file its description in the
    // interface language; empty for the other kinds.
    std::string preservedName() const;
    std::string description() const override;

private:
    SessionError(Kind kind, std::optional<std::string> name) : kind_(kind), name_(std::move(name)) {}
    Kind kind_;
    std::optional<std::string> name_;
};

}  // namespace norvale
