/*
 * Words the session errors for the window, choosing by kind and, for a recovered file, by whether
 * a name was kept.
 */
#include "model/session/SessionError.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

namespace norvale {

std::string SessionError::preservedName() const {
    if (kind_ != Kind::recovered) return {};
    // A recovered error without a name comes from recoveredOversized().
    if (name_) return *name_;
    return localizedText("session-corrupt backup", "session-corrupt yedeği");
}

std::string SessionError::description() const {
    switch (kind_) {
        case Kind::recovered:
            return sessionPreservedMessage(preservedName());
        case Kind::invalid:
            return localizedText("The session file's format is not supported.",
                                 "Oturum dosyasının biçimi desteklenmiyor.");
        case Kind::tooLarge:
            return localizedText("The session file exceeds the size limit.", "Oturum dosyası boyut sınırını aşıyor.");
    }
    // Reached only if kind_ holds none of the listed values.
    return {};
}

}  // namespace norvale
