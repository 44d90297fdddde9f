#include "page/site/SiteDataRecords.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

TEST(SiteDataRecordsTest, TheHostAndItsParentDomainsOnly) {
    struct Case {
        const char* record;
        const char* host;
        bool belongs;
    };
    const Case cases[] = {
        {"a.b.c", "a.b.c", true},
        {"b.c", "a.b.c", true},
        {"c", "a.b.c", true},
        {"x.a.b.c", "a.b.c", false},
        {".b.c", "a.b.c", false},
        {"b.c", "ab.c", false},
        {"xb.c", "ab.c", false},
        {"other.com", "a.b.c", false},
        {"B.C", "a.b.c", false},
        {"", "a.b.c", false},
        {"", "", false},
        {"example.com", "www.example.com", true},
        {"example.com", "example.com.evil.org", false},
        {"127.0.0.1", "127.0.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(siteDataRecordBelongsTo(c.record, c.host), c.belongs) << c.record << " for " << c.host;
}

}  // namespace
