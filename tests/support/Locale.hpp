#pragma once

#include <string>

namespace norvale::test {

// Puts the whole process into the Turkish locale (tr_TR.UTF-8: LC_ALL, the C
// library and the environment that ICU and GLib read) for the life of the
// holder, as on a Turkish desktop where "I" lower-cases to a dotless "ı".
// The locale is compiled into the build folder, so the machine's own list of
// locales does not matter. Fails the test when it cannot be set.
class TurkishLocale {
public:
    TurkishLocale();
    ~TurkishLocale();
    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;

private:
    std::string savedLocale_;
    std::string savedVariable_;
    bool hadVariable_ = false;
};

}  // namespace norvale::test
