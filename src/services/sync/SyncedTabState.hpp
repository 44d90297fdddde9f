#pragma once

#include "services/sync/SyncRecords.hpp"

#include <map>
#include <string_view>
#include <vector>

namespace norvale {

// This computer's view of the open tabs of all computers, kept between
// launches. Every computer publishes all its records as its replica; when two
// records of one page id meet, the greatest by revision, then deletion mark,
// then writer stays, so the result does not depend on the order in which the
// replicas are read. A local change gets a revision above every one held here,
// so it wins over everything this computer has seen.
struct SyncedTabState {
    // Deletion marks are forgotten this long after the tab closed; by then
    // every computer in use has closed the tab.
    static constexpr double markLifetimeSeconds = 30 * 86400.0;

    // One record per page id, deletion marks included; the key always equals
    // the record's page id. Uuid order is the order of the upper-case text.
    std::map<Uuid, SyncedTabRecord> records;
    // The pages that were open here when the state was last brought up to date.
    std::map<Uuid, SyncedPage> baseline;

    // Records the differences between the pages open now and the baseline as
    // records of one new revision written by `writer` (a closed tab gets a
    // deletion mark dated `now` carrying its last title and address), then
    // makes the open pages the baseline. A repeated page id counts once, the
    // first time.
    void mergeLocal(const std::vector<SyncedPage>& pages, std::string_view writer, Date now);

    // Takes the acceptable records of one replica. Refused: pages that are not
    // acceptable (SyncedPage::isAcceptable), writers over 128 characters,
    // revisions at or above SyncedTabRecord::revisionBound, and deletion marks
    // closed more than markLifetimeSeconds before `now`. The baseline is not
    // touched.
    void acceptRemote(const std::vector<SyncedTabRecord>& incoming, Date now);

    // Forgets deletion marks older than markLifetimeSeconds (a mark without a
    // date is dated `now`, so that it ages from the moment it was first seen),
    // then the oldest marks until the replica fits its size and count limits.
    // Live records are never dropped here.
    void dropExpiredMarks(Date now);

    // Every record, deletion marks and this computer's own included, in
    // ascending order of the page id text: what the windows apply.
    std::vector<SyncedTabRecord> handOver() const;

    // Replaces the baseline by the pages open now; a repeated id counts once,
    // the last time.
    void refreshBaseline(const std::vector<SyncedPage>& pages);

    // The state as kept on this computer: compact JSON, records and baseline
    // as objects keyed by the page id text. Decoding keys each entry by its own
    // page id.
    static SyncedTabState fromJSON(const json::Json& object);
    json::Json toJSON() const;

    friend bool operator==(const SyncedTabState&, const SyncedTabState&) = default;
};

// Whether the incoming record wins over the held one by the conflict rule:
// higher revision; on equal revisions the deletion mark; on equal flags a
// greater writer (compared after canonical normalisation). A tie keeps the
// held record.
bool replaces(const SyncedTabRecord& incoming, const SyncedTabRecord& held);

}  // namespace norvale
