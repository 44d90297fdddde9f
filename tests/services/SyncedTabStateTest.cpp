/*
 * Exercises the merge of this computer's open tabs with the records of other computers. mergeLocal
 * compares the open pages with the baseline, the pages last seen here, and turns differences into
 * records with a new revision; acceptRemote checks foreign records and settles conflicts. handOver
 * gives out the result in order of page id, refreshBaseline takes over what the windows then show,
 * and dropExpiredMarks removes deletion marks that are too old or take too much room. Times are
 * passed in, so the tests need no clock.
 */
#include "services/sync/SyncedTabState.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace norvale;

namespace {

constexpr const char* here = "HERE";
constexpr double day = 86400;
const Date now{800'000'000};

// The number fills the first eight hex digits, so ids sort as their numbers do: 0xA0 gives
// 000000A0-0000-… and comes after 3. The buffer holds 36 characters and the final zero.
Uuid idNumber(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-000000000000", n);
    return *Uuid::parse(text);
}

// Without an address the page gets one made from its number, so two calls with the same number
// compare equal.
SyncedPage page(int n, std::string title = "Page", std::string address = {}) {
    if (address.empty()) address = "https://example.com/" + std::to_string(n);
    return SyncedPage{idNumber(n), std::move(title), std::move(address)};
}

SyncedTabRecord live(int n, std::uint64_t revision, std::string writer = "OTHER") {
    return SyncedTabRecord{page(n), revision, std::move(writer), false, std::nullopt};
}

// A deletion mark that closed `now` unless told otherwise; pass nullopt for a mark whose close
// date is unknown.
SyncedTabRecord mark(int n, std::uint64_t revision, std::string writer = "OTHER", std::optional<Date> closed = now) {
    return SyncedTabRecord{page(n), revision, std::move(writer), true, closed};
}

}  // namespace

TEST(SyncedTabStateTest, LocalChangesBecomeRecordsOfOneNewRevision) {
    SyncedTabState state;
    // All changes of one merge share a revision: three new pages on an empty state all get 1, not
    // 1, 2 and 3.
    state.mergeLocal({page(1), page(2), page(3)}, here, now);
    ASSERT_EQ(state.records.size(), 3u);
    for (const auto& [id, r] : state.records) {
        EXPECT_EQ(r, (SyncedTabRecord{state.baseline.at(id), 1, here, false, std::nullopt}));
    }
    EXPECT_EQ(state.baseline.size(), 3u);

    // Nothing changed: no record, no revision moves.
    const auto before = state;
    // The same list again must not raise revisions, or an idle computer would keep producing newer
    // records.
    state.mergeLocal({page(1), page(2), page(3)}, here, now);
    EXPECT_EQ(state, before);

    // A navigation: only that tab gets the next revision.
    state.mergeLocal({page(1), page(2, "Page", "https://example.com/moved"), page(3)}, here, now);
    EXPECT_EQ(state.records.at(idNumber(2)).revision, 2u);
    EXPECT_EQ(state.records.at(idNumber(2)).page.address, "https://example.com/moved");
    EXPECT_EQ(state.records.at(idNumber(1)).revision, 1u);

    // One tab closed and one opened: the same revision; the mark keeps the
    // page as last seen and when it closed.
    const Date later = now.adding(60);
    state.mergeLocal({page(2, "Page", "https://example.com/moved"), page(3), page(4)}, here, later);
    // Page 1 is in the baseline but no longer in the list, so it counts as closed. The highest
    // revision held was 2, which makes this merge 3.
    EXPECT_EQ(state.records.at(idNumber(1)), (SyncedTabRecord{page(1), 3, here, true, later}));
    EXPECT_EQ(state.records.at(idNumber(4)), (SyncedTabRecord{page(4), 3, here, false, std::nullopt}));

    // A repeated id counts once, the first time.
    state.mergeLocal(
        {page(5, "First"), page(5, "Second"), page(2, "Page", "https://example.com/moved"), page(3), page(4)}, here,
        later);
    // mergeLocal keeps the first page of a repeated id; refreshBaseline, tested further down,
    // keeps the last.
    EXPECT_EQ(state.records.at(idNumber(5)).page.title, "First");
    EXPECT_EQ(state.baseline.at(idNumber(5)).title, "First");
}

TEST(SyncedTabStateTest, NextRevisionIsAboveEverythingHeldAndNeverPassesTheBound) {
    struct Case {
        const char* name;
        std::uint64_t highestHeld;
        std::uint64_t expected;
    };
    // The new revision is the highest one held plus one, but at most highestRevision. For 2^64 - 1
    // a plain addition would wrap to 0, and the new record would lose to every other.
    const std::vector<Case> cases = {
        {"another computer's 41", 41, 42},
        {"one below the highest revision", SyncedTabRecord::highestRevision - 1, SyncedTabRecord::highestRevision},
        {"at the highest revision", SyncedTabRecord::highestRevision, SyncedTabRecord::highestRevision},
        // A state saved before the bound existed: no wrap to zero.
        {"at 2^64 - 1", std::numeric_limits<std::uint64_t>::max(), SyncedTabRecord::highestRevision},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncedTabState state;
        // Put in directly, because acceptRemote would refuse the revision of the last case.
        state.records[idNumber(9)] = live(9, c.highestHeld);
        state.mergeLocal({page(1)}, here, now);
        EXPECT_EQ(state.records.at(idNumber(1)).revision, c.expected);
    }
}

TEST(SyncedTabStateTest, UnrestoredWindowsMarkEveryBaselinePageDeleted) {
    SyncedTabState state;
    state.mergeLocal({page(1), page(2)}, here, now);
    // An empty list means that everything was closed, so a caller must not merge before its
    // windows are known: all baseline pages would become deletion marks.
    state.mergeLocal({}, here, now);
    for (int n : {1, 2}) {
        EXPECT_TRUE(state.records.at(idNumber(n)).deleted);
        EXPECT_EQ(state.records.at(idNumber(n)).page, page(n));
    }
    EXPECT_TRUE(state.baseline.empty());
}

TEST(SyncedTabStateTest, RemoteRecordsFollowTheChecksAndTheConflictRule) {
    const std::string base = "https://example.com/";
    std::string accented512, accented513;
    // One round adds a letter and a combining accent, three bytes that read as one character. The
    // title of 512 thus has 1,536 bytes and still passes: the limit counts characters, not bytes.
    for (int i = 0; i < 512; ++i) accented512 += "e\u0301";
    accented513 = accented512 + "e";
    auto withPage = [](SyncedTabRecord r, std::string title, std::string address) {
        r.page.title = std::move(title);
        r.page.address = std::move(address);
        return r;
    };
    auto withWriter = [](SyncedTabRecord r, std::string writer) {
        r.writer = std::move(writer);
        return r;
    };

    // `held` is the record already in the state, if there is one; `stored` says whether the
    // incoming one must take its place.
    struct Case {
        const char* name;
        std::optional<SyncedTabRecord> held;
        SyncedTabRecord incoming;
        bool stored;
    };
    // The rule goes step by step: the higher revision wins, then a mark over a live record, then
    // the greater writer, and on a full tie the held record stays. Writers in the first cases
    // point the other way, as in revision 4 by "ZZZ" losing to 5, to show that a later step can't
    // overrule an earlier one. For the length limits, the base address has 20 characters, so 8,172
    // more reach 8,192.
    const std::vector<Case> cases = {
        // Checks on every record.
        {"scheme in capitals", std::nullopt, withPage(live(1, 1), "t", "HTTPS://EXAMPLE.COM/x"), true},
        {"file address", std::nullopt, withPage(live(1, 1), "t", "file:///etc/passwd"), false},
        {"ftp address", std::nullopt, withPage(live(1, 1), "t", "ftp://example.com/"), false},
        {"user name", std::nullopt, withPage(live(1, 1), "t", "https://me@example.com/"), false},
        {"password", std::nullopt, withPage(live(1, 1), "t", "https://me:pw@example.com/"), false},
        {"no host", std::nullopt, withPage(live(1, 1), "t", "https:///path"), false},
        {"address of 8192", std::nullopt, withPage(live(1, 1), "t", base + std::string(8192 - base.size(), 'a')), true},
        {"address of 8193", std::nullopt, withPage(live(1, 1), "t", base + std::string(8193 - base.size(), 'a')),
         false},
        {"title of 512", std::nullopt, withPage(live(1, 1), accented512, base), true},
        {"title of 513", std::nullopt, withPage(live(1, 1), accented513, base), false},
        {"writer of 128", std::nullopt, withWriter(live(1, 1), std::string(128, 'w')), true},
        {"writer of 129", std::nullopt, withWriter(live(1, 1), std::string(129, 'w')), false},
        {"revision 2^62 - 1", std::nullopt, live(1, SyncedTabRecord::highestRevision), true},
        {"revision 2^62", std::nullopt, live(1, SyncedTabRecord::revisionBound), false},
        {"revision 2^64 - 1", std::nullopt, live(1, std::numeric_limits<std::uint64_t>::max()), false},
        {"mark closed 30 days ago", std::nullopt, mark(1, 1, "OTHER", now.adding(-30 * day)), true},
        {"mark closed 30 days and a second ago", std::nullopt, mark(1, 1, "OTHER", now.adding(-30 * day - 1)), false},
        {"mark without a close date", std::nullopt, mark(1, 1, "OTHER", std::nullopt), true},
        // The conflict rule.
        {"lower revision", live(1, 5), live(1, 4, "ZZZ"), false},
        {"higher revision", live(1, 5), mark(1, 6, "AAA"), true},
        {"equal revisions, incoming mark", live(1, 5, "ZZZ"), mark(1, 5, "AAA"), true},
        {"equal revisions, held mark", mark(1, 5, "AAA"), live(1, 5, "ZZZ"), false},
        {"equal flags, greater writer", live(1, 5, "B"), withPage(live(1, 5, "C"), "new", base), true},
        {"equal flags, smaller writer", live(1, 5, "B"), withPage(live(1, 5, "A"), "new", base), false},
        {"equal flags, equal writer", live(1, 5, "B"), withPage(live(1, 5, "B"), "new", base), false},
        {"canonically equal writers", live(1, 5, "\u00e9"), withPage(live(1, 5, "e\u0301"), "new", base), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncedTabState state;
        if (c.held) state.records[c.held->page.id] = *c.held;
        state.acceptRemote({c.incoming}, now);
        auto it = state.records.find(c.incoming.page.id);
        if (c.stored) {
            ASSERT_NE(it, state.records.end());
            // The close date is not compared, since acceptRemote may change it: a date in the
            // future becomes the time of arrival.
            EXPECT_EQ(it->second.page, c.incoming.page);
            EXPECT_EQ(it->second.writer, c.incoming.writer);
            EXPECT_EQ(it->second.revision, c.incoming.revision);
        } else if (c.held) {
            EXPECT_EQ(it->second, *c.held);
        } else {
            EXPECT_EQ(it, state.records.end());
        }
        // The baseline describes this computer's own windows, so remote records must leave it
        // alone until refreshBaseline.
        EXPECT_TRUE(state.baseline.empty());
    }
}

TEST(SyncedTabStateTest, OwnReplicaReadBackChangesNothingAndTheHandOverIsSortedByPageID) {
    SyncedTabState state;
    state.mergeLocal({page(3), page(1)}, here, now);
    state.acceptRemote({mark(2, 1, "B"), live(0xA0, 9, "A")}, now);
    const auto before = state;
    // Records that come back are full ties with the held ones, so nothing is replaced. A computer
    // can therefore read its own replica without harm.
    state.acceptRemote(state.handOver(), now);
    EXPECT_EQ(state, before);

    std::vector<std::string> ids;
    for (const auto& r : state.handOver()) ids.push_back(r.page.id.text());
    EXPECT_EQ(ids, (std::vector<std::string>{idNumber(1).text(), idNumber(2).text(), idNumber(3).text(),
                                             idNumber(0xA0).text()}));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Deletion marks are handed over too; without them other computers could not learn that a tab
    // was closed.
    EXPECT_TRUE(state.handOver()[1].deleted);

    // After the windows applied the records: the later page of an id counts.
    state.refreshBaseline({page(1, "old"), page(1, "new"), page(0xA0)});
    // The baseline is replaced, not added to: page 3, there since the local merge, is gone.
    EXPECT_EQ(state.baseline.size(), 2u);
    EXPECT_EQ(state.baseline.at(idNumber(1)).title, "new");
}

TEST(SyncedTabStateTest, DeletionMarksAgeOutAndTheOldestGoFirstAtTheReplicaLimits) {
    SyncedTabState state;
    state.records[idNumber(1)] = mark(1, 1, "A", now.adding(-31 * day));
    // Exactly 30 days is still kept, the same limit that acceptRemote applies to incoming marks.
    state.records[idNumber(2)] = mark(2, 1, "A", now.adding(-30 * day));
    state.records[idNumber(3)] = mark(3, 1, "A", std::nullopt);
    state.records[idNumber(4)] = live(4, 1);
    state.dropExpiredMarks(now);
    EXPECT_FALSE(state.records.count(idNumber(1)));
    EXPECT_TRUE(state.records.count(idNumber(2)));
    // A mark of unknown age starts ageing now.
    EXPECT_EQ(state.records.at(idNumber(3)).closed, now);
    // Page 3 was given the date `now` above, so it is one second past 30 days here and goes too.
    // The live record has no age limit.
    state.dropExpiredMarks(now.adding(30 * day + 1));
    EXPECT_EQ(state.records.size(), 1u);
    EXPECT_TRUE(state.records.count(idNumber(4)));

    // 4,097 records: the one oldest mark goes, whatever its page id.
    SyncedTabState full;
    for (int n = 1; n <= 4000; ++n) full.records[idNumber(n)] = live(n, 1);
    // A mark closes n seconds before `now`, so a higher number is an older mark and 4,097 is the
    // oldest.
    for (int n = 4001; n <= 4097; ++n) full.records[idNumber(n)] = mark(n, 1, "A", now.adding(-n));
    full.dropExpiredMarks(now);
    EXPECT_EQ(full.records.size(), 4096u);
    EXPECT_FALSE(full.records.count(idNumber(4097)));

    // Over 700,000 bytes: oldest marks first, live records never.
    SyncedTabState large;
    // A record comes to roughly 8,170 bytes of text. The 60 live ones need about 490,000, which
    // leaves room for some 25 of the 60 marks.
    const std::string longAddress = "https://example.com/" + std::string(8000, 'p');
    for (int n = 1; n <= 60; ++n) {
        auto r = live(n, 1);
        r.page.address = longAddress;
        large.records[idNumber(n)] = r;
    }
    for (int n = 61; n <= 120; ++n) {
        auto r = mark(n, 1, "A", now.adding(-n));
        r.page.address = longAddress;
        large.records[idNumber(n)] = r;
    }
    std::string text = syncStoreText(large.handOver());
    // Makes sure that the state starts over the limit; otherwise the checks below would prove
    // nothing.
    ASSERT_GT(text.size(), 700'000u);
    large.dropExpiredMarks(now);
    // Measured on the text that is really stored, so escaped slashes count. Staying within 8,200
    // bytes of the limit, a little more than one record, shows that no mark was dropped
    // needlessly.
    text = syncStoreText(large.handOver());
    EXPECT_LE(text.size(), 700'000u);
    EXPECT_GT(text.size(), 700'000u - 8200);  // no more than needed
    for (int n = 1; n <= 60; ++n) EXPECT_TRUE(large.records.count(idNumber(n)));
    EXPECT_FALSE(large.records.count(idNumber(120)));  // the oldest
    EXPECT_TRUE(large.records.count(idNumber(61)));    // the newest mark
}

TEST(SyncedTabStateTest, ARemoteMarkDatedInTheFutureAgesFromItsArrival) {
    SyncedTabState state;
    state.acceptRemote({mark(1, 1, "OTHER", now.adding(3650 * day)), mark(2, 1, "OTHER", now.adding(-day))}, now);
    // A close date ten years ahead would keep the mark alive for that long, so it is replaced by
    // the time of arrival.
    EXPECT_EQ(state.records.at(idNumber(1)).closed, now);
    EXPECT_EQ(state.records.at(idNumber(2)).closed, now.adding(-day)) << "a past date is kept";
    // Read again from the other computer's replica: nothing changes.
    state.acceptRemote({mark(1, 1, "OTHER", now.adding(3650 * day))}, now.adding(day));
    // The second arrival a day later is a full tie and the held mark stays. If it took the new
    // date, each reading would restart the 30 days and the mark would never expire.
    EXPECT_EQ(state.records.at(idNumber(1)).closed, now);
    state.dropExpiredMarks(now.adding(30 * day + 1));
    EXPECT_TRUE(state.records.empty());

    // Under size pressure it is no longer the last mark to go.
    SyncedTabState full;
    for (int n = 1; n <= 4095; ++n) full.records[idNumber(n)] = live(n, 1);
    full.records[idNumber(5000)] = mark(5000, 1, "A", now.adding(-day));
    // Arrives two days before `now` and is dated then, which makes it older than mark 5000 from
    // one day before. With 4,095 live records that is 4,097 in all, one too many. Had it kept its
    // own date, it would be the newest and 5000 would go instead.
    full.acceptRemote({mark(5001, 1, "OTHER", now.adding(3650 * day))}, now.adding(-2 * day));
    full.dropExpiredMarks(now);
    EXPECT_EQ(full.records.size(), 4096u);
    EXPECT_FALSE(full.records.count(idNumber(5001))) << "the older arrival gives way first";
    EXPECT_TRUE(full.records.count(idNumber(5000)));
}
