// Putting background tabs to sleep: on the system's low-memory warnings,
// and every minute for tabs unused for a quarter of an hour.

#include "app/BrowserWindows.hpp"

#include "foundation/Preferences.hpp"

namespace norvale {

// The timer runs once, so each run books the next after its check. Only a weak pointer is
// captured: when the object is gone, the chain ends by itself.
void BrowserWindows::scheduleInactivityCheck() {
    std::weak_ptr<BrowserWindows> weak = weak_from_this();
    inactivityCheck_.replace(inactivityPeriod, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->checkInactivity();
        self->scheduleInactivityCheck();
    });
}

// Without a threshold even a tab used a moment ago is considered.
void BrowserWindows::handleMemoryPressure() { sleepPass(std::nullopt); }

void BrowserWindows::checkInactivity() { sleepPass(idleThreshold); }

void BrowserWindows::sleepPass(std::optional<double> threshold) {
    for (const auto& e : entries_) {
        const auto& store = e.controller->store();
        const Date now = clock_();
        const auto& preferences = store->preferences();
        // A preference never set counts as on.
        if (preferences && !preferences->stored().automaticallySleepsTabs.value_or(true)) continue;
        for (const auto& tab : store->tabs.get()) {
            if (store->selectedID.get() == tab->id()) continue;
            if (tab->pinned.get()) continue;
            // A tab unused for exactly the threshold already passes.
            if (threshold && now.secondsSince(tab->lastActivated.get()) < *threshold) continue;
            std::weak_ptr<BrowserStore> weakStore = store;
            std::weak_ptr<BrowserTab> weakTab = tab;
            // The check holds weak pointers only, so keeping it for later keeps neither the store
            // nor the tab alive.
            tab->sleepIfIdle([weakStore, weakTab] { return BrowserStore::isSleepCandidate(weakStore, weakTab); });
        }
    }
}

}  // namespace norvale
