/*
 * Checks how the age of a moment is put into words, by running one table of ages through
 * relativeTimeText in English and Turkish.
 */
#include "panels/settings/SettingsTimes.hpp"

#include <gtest/gtest.h>

using namespace norvale;

// The largest whole unit, counted down, in both languages; a moment ahead of
// this computer's clock is "now".
TEST(SettingsTimesTest, TheTimeSinceAMomentInTheLargestWholeUnit) {
    const Date now{800'000'000};
    const struct {
        // Units are cut, not rounded: 59.9 gives 59 seconds, 2 hours 59 minutes gives 2 hours and
        // 13 days gives 1 week.
        double secondsAgo;
        const char* english;
        const char* turkish;
    } cases[] = {
        {0, "now", "şimdi"},
        {0.6, "now", "şimdi"},
        {-90, "now", "şimdi"},
        {1, "1 second ago", "1 saniye önce"},
        {59.9, "59 seconds ago", "59 saniye önce"},
        {60, "1 minute ago", "1 dakika önce"},
        {3599, "59 minutes ago", "59 dakika önce"},
        {2 * 3600 + 59 * 60, "2 hours ago", "2 saat önce"},
        {3 * 86400, "3 days ago", "3 gün önce"},
        {13 * 86400, "1 week ago", "1 hafta önce"},
        {65 * 86400, "2 months ago", "2 ay önce"},
        {800 * 86400, "2 years ago", "2 yıl önce"},
    };
    for (const auto& c : cases) {
        // The age is subtracted from a fixed moment, so -90 lands 90 seconds ahead of it.
        const Date then = now.adding(-c.secondsAgo);
        EXPECT_EQ(relativeTimeText(then, now, AppLanguage::en), c.english) << c.secondsAgo;
        EXPECT_EQ(relativeTimeText(then, now, AppLanguage::tr), c.turkish) << c.secondsAgo;
    }
}
