#pragma once

// How the settings write times: the time since a moment ("5 minutes ago")
// and a moment's date and time, each in the interface language's locale.

#include "foundation/Date.hpp"
#include "foundation/Language.hpp"

#include <string>

namespace norvale {

// The time from `then` to `now` in whole units of the largest one that fits
// (seconds, minutes, hours, days, weeks, months, years); "now" under a
// second, and for a `then` after `now` (another computer's clock ahead).
std::string relativeTimeText(Date then, Date now, AppLanguage language);

// A moment's date in the medium style and its time in the short style, in
// the local time zone.
struct DateAndTimeTexts {
    std::string date;
    std::string time;
};
DateAndTimeTexts dateAndTimeTexts(Date moment, AppLanguage language);

}  // namespace norvale
