#pragma once

#include "foundation/Json.hpp"
#include "foundation/Observable.hpp"

#include <string>
#include <string_view>

namespace norvale {

// The interface languages. Chosen inside the application, never taken from
// the system; a new installation starts in English.
enum class AppLanguage { en, tr };

template <>
struct EnumNames<AppLanguage> {
    static constexpr std::array<std::pair<AppLanguage, std::string_view>, 2> values{{
        {AppLanguage::en, "en"},
        {AppLanguage::tr, "tr"},
    }};
};

// The one holder of the current interface language. Main thread only; other
// threads reach the language through localizedText.
class LanguageCenter {
public:
    static LanguageCenter& shared();

    AppLanguage language() const { return language_.get(); }
    // Notifies when the language really changes; views that show chosen texts
    // connect here to redraw.
    sigc::connection observe(sigc::slot<void()> slot) { return language_.observe(std::move(slot)); }

    // The only way the program changes the language: updates the field and the
    // copy that other threads read.
    void setLanguage(AppLanguage language);

private:
    LanguageCenter() = default;
    Observable<AppLanguage> language_{AppLanguage::en};
};

// True on the process's main thread (the one that ran static initialisation).
bool isMainThread();

// Returns the Turkish text when the interface is in Turkish, else the English
// one, unchanged (an empty Turkish text stays empty). Safe on any thread.
std::string localizedText(std::string_view english, std::string_view turkish);

}  // namespace norvale
