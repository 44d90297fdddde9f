#pragma once

// The website data of one network session, one row per site.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Observable.hpp"

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvale {

// One row of the site data list.
struct SiteDataRecord {
    std::string displayName;  // the site, as WebKit names it
    // The kinds of data kept for it (WebKit's type names such as "cookies"
    // and "local-storage"), in ascending text order.
    std::vector<std::string> types;

    friend bool operator==(const SiteDataRecord&, const SiteDataRecord&) = default;
};

// The names of the kinds of data in `types`, in ascending text order.
std::vector<std::string> websiteDataTypeNames(WebKitWebsiteDataTypes types);

// Lists and removes what one network session keeps for websites (cookies,
// caches, storage). Main thread only. Operations may overlap: each sets the
// rows when its own answer arrives, so the last answer wins. A model that is
// gone drops the answers still on their way.
class SiteDataModel {
public:
    // Every kind of website data; the model always fetches and removes all.
    static constexpr WebKitWebsiteDataTypes allTypes = WEBKIT_WEBSITE_DATA_ALL;

    explicit SiteDataModel(WebKitNetworkSession* session);
    ~SiteDataModel();
    SiteDataModel(const SiteDataModel&) = delete;
    SiteDataModel& operator=(const SiteDataModel&) = delete;

    // The rows, by display name (plain text order).
    Observable<std::vector<SiteDataRecord>> records;
    Observable<bool> isLoading{false};

    // Reads the session's data and rebuilds the rows; `done` runs after.
    void load(std::function<void()> done = {});
    // Removes all data of every row of the last load, then loads. With no
    // rows nothing is asked and `done` runs at once.
    void deleteAll(std::function<void()> done = {});
    // Removes all data of the rows named `displayName` in the last load, then
    // loads. With no such row nothing is asked and `done` runs at once.
    void deleteSite(const std::string& displayName, std::function<void()> done = {});

private:
    using RawRecord = std::shared_ptr<WebKitWebsiteData>;
    void remove(const std::vector<RawRecord>& chosen, std::function<void()> done);

    GObjectHolder<WebKitNetworkSession> session_;
    // The session's records of the last load, in the order of `records`.
    std::vector<RawRecord> rawRecords_;
    std::shared_ptr<SiteDataModel*> self_ = std::make_shared<SiteDataModel*>(this);
};

}  // namespace norvale
