/*
 * Turns moments into interface text with ICU: a rounded-down "time ago" phrase, or a separate date
 * and clock time. Both functions pick their locale through localeFor and convert ICU's UTF-16
 * result with utf8. Nothing is kept between calls, and an ICU failure leaves the text concerned
 * empty.
 */
#include "panels/settings/SettingsTimes.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>

namespace norvale {

namespace {

icu::Locale localeFor(AppLanguage language) {
    return language == AppLanguage::tr ? icu::Locale("tr", "TR") : icu::Locale("en", "US");
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct Unit {
    double seconds;
    URelativeDateTimeUnit unit;
};

// Largest first; a month counts 30 days and a year 365.
constexpr std::array<Unit, 7> kUnits{{
    {365 * 86400.0, UDAT_REL_UNIT_YEAR},
    {30 * 86400.0, UDAT_REL_UNIT_MONTH},
    {7 * 86400.0, UDAT_REL_UNIT_WEEK},
    {86400.0, UDAT_REL_UNIT_DAY},
    {3600.0, UDAT_REL_UNIT_HOUR},
    {60.0, UDAT_REL_UNIT_MINUTE},
    {1.0, UDAT_REL_UNIT_SECOND},
}};

}  // namespace

std::string relativeTimeText(Date then, Date now, AppLanguage language) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(localeFor(language), status);
    if (U_FAILURE(status)) return {};
    const double elapsed = now.secondsSince(then);
    icu::UnicodeString text;
    // Written as a negation so that a NaN also reads as "now"; past this point elapsed is at least
    // 1, so the loop always finds a unit.
    if (!(elapsed >= 1)) {
        formatter.format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
        return U_FAILURE(status) ? std::string{} : utf8(text);
    }
    for (const Unit& unit : kUnits) {
        if (elapsed < unit.seconds) continue;
        // Rounds down: 90 seconds skip the hour and give 1 minute, 13 days give 1 week, 364 days
        // give 12 months.
        const double count = std::floor(elapsed / unit.seconds);
        // ICU takes a negative count as the past.
        formatter.formatNumeric(-count, unit.unit, text, status);
        break;
    }
    return U_FAILURE(status) ? std::string{} : utf8(text);
}

DateAndTimeTexts dateAndTimeTexts(Date moment, AppLanguage language) {
    const icu::Locale locale = localeFor(language);
    // ICU counts milliseconds, so 1.5 seconds becomes 1500.
    const UDate when = moment.unixSeconds() * 1000.0;
    std::unique_ptr<icu::DateFormat> date(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    std::unique_ptr<icu::DateFormat> time(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    DateAndTimeTexts texts;
    icu::UnicodeString out;
    if (date) texts.date = utf8(date->format(when, out));
    // format() appends, so without this the time would start with the date.
    out.remove();
    if (time) texts.time = utf8(time->format(when, out));
    return texts;
}

}  // namespace norvale
