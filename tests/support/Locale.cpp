#include "support/Locale.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>

namespace norvale::test {

TurkishLocale::TurkishLocale() {
    savedLocale_ = std::setlocale(LC_ALL, nullptr);
    if (const char* old = g_getenv("LC_ALL")) {
        hadVariable_ = true;
        savedVariable_ = old;
    }
    // The C library looks in LOCPATH on every setlocale call.
    g_setenv("LOCPATH", NORVALE_TEST_LOCALES, TRUE);
    g_setenv("LC_ALL", "tr_TR.UTF-8", TRUE);
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8")) {
        ADD_FAILURE() << "tr_TR.UTF-8 could not be set from " << NORVALE_TEST_LOCALES;
        return;
    }
    // The point of the locale: the C library now folds "I" to a dotless "ı".
    EXPECT_EQ(std::towlower(L'I'), static_cast<std::wint_t>(0x0131));
}

TurkishLocale::~TurkishLocale() {
    std::setlocale(LC_ALL, savedLocale_.c_str());
    if (hadVariable_)
        g_setenv("LC_ALL", savedVariable_.c_str(), TRUE);
    else
        g_unsetenv("LC_ALL");
}

}  // namespace norvale::test
