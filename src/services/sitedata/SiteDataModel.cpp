/*
 * Lists the website data WebKit holds for a session and deletes it for one site or for all. load()
 * fetches asynchronously and fills two lists in the same order: the raw records that removal
 * needs, and plain rows with a name and kinds. Both deletions go through remove(), which loads
 * again afterwards so that the rows show what is left. Callbacks reach the model through a weak
 * pointer; once it is gone they drop the result and do not call `done`.
 */
#include "services/sitedata/SiteDataModel.hpp"

#include "services/AsyncReply.hpp"

#include <algorithm>
#include <cstring>

namespace norvale {

std::vector<std::string> websiteDataTypeNames(WebKitWebsiteDataTypes types) {
    std::vector<std::string> names;
    auto* flags = static_cast<GFlagsClass*>(g_type_class_ref(WEBKIT_TYPE_WEBSITE_DATA_TYPES));
    for (guint i = 0; i < flags->n_values; ++i) {
        // Subtracting 1 and masking clears the lowest set bit: 4 & 3 is 0, a single kind, while 6
        // & 5 is 4, a combination that is skipped.
        const GFlagsValue& value = flags->values[i];
        // Single kinds only, not the "all" mask.
        if (value.value == 0 || (value.value & (value.value - 1)) != 0) continue;
        if (types & value.value) names.emplace_back(value.value_nick);
    }
    g_type_class_unref(flags);
    std::sort(names.begin(), names.end());
    return names;
}

SiteDataModel::SiteDataModel(WebKitNetworkSession* session)
    : session_(GObjectHolder<WebKitNetworkSession>::retain(session)) {}

SiteDataModel::~SiteDataModel() = default;

void SiteDataModel::load(std::function<void()> done) {
    isLoading = true;
    std::weak_ptr<SiteDataModel*> weak = self_;
    auto [callback, data] = asyncReply([weak, done = std::move(done)](GObject* source, GAsyncResult* result) {
        // Finished before the model is looked up, so the list is released even when the model is
        // gone. A failed fetch gives a null list and so ends with no rows.
        GList* list = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
        std::vector<RawRecord> raw;
        for (GList* item = list; item; item = item->next)
            raw.emplace_back(static_cast<WebKitWebsiteData*>(item->data), webkit_website_data_unref);
        // Frees the nodes only, since each RawRecord has taken over the reference to its record.
        g_list_free(list);
        auto self = weak.lock();
        if (!self) return;
        SiteDataModel& model = **self;
        std::stable_sort(raw.begin(), raw.end(), [](const RawRecord& a, const RawRecord& b) {
            return std::strcmp(webkit_website_data_get_name(a.get()), webkit_website_data_get_name(b.get())) < 0;
        });
        std::vector<SiteDataRecord> rows;
        rows.reserve(raw.size());
        for (const auto& record : raw)
            rows.push_back({webkit_website_data_get_name(record.get()),
                            websiteDataTypeNames(webkit_website_data_get_types(record.get()))});
        model.rawRecords_ = std::move(raw);
        model.records = std::move(rows);
        model.isLoading = false;
        if (done) done();
    });
    webkit_website_data_manager_fetch(webkit_network_session_get_website_data_manager(session_.get()), allTypes,
                                      nullptr, callback, data);
}

// Works on the records of the last load, so before the first one there is nothing to remove.
void SiteDataModel::deleteAll(std::function<void()> done) { remove(rawRecords_, std::move(done)); }

void SiteDataModel::deleteSite(const std::string& displayName, std::function<void()> done) {
    std::vector<RawRecord> chosen;
    for (const auto& record : rawRecords_)
        if (displayName == webkit_website_data_get_name(record.get())) chosen.push_back(record);
    remove(chosen, std::move(done));
}

void SiteDataModel::remove(const std::vector<RawRecord>& chosen, std::function<void()> done) {
    // With nothing chosen `done` runs inside this call and no reload follows; otherwise it runs
    // later, after the reload.
    if (chosen.empty()) {
        if (done) done();
        return;
    }
    GList* list = nullptr;
    // Prepending while walking backwards keeps the order: A, B, C goes in as C, B, A and comes out
    // as A, B, C.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) list = g_list_prepend(list, it->get());
    std::weak_ptr<SiteDataModel*> weak = self_;
    // `chosen` is captured by value to keep the records alive until the removal ends, even if a
    // load replaces rawRecords_ meanwhile.
    auto [callback, data] =
        asyncReply([weak, chosen, done = std::move(done)](GObject* source, GAsyncResult* result) mutable {
            webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            if (auto self = weak.lock()) (*self)->load(std::move(done));
        });
    webkit_website_data_manager_remove(webkit_network_session_get_website_data_manager(session_.get()), allTypes, list,
                                       nullptr, callback, data);
    g_list_free(list);
}

}  // namespace norvale
