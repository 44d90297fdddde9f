#pragma once

#include "foundation/JsonFwd.hpp"

#include <sigc++/sigc++.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// A small store of byte values under string keys, shared by the computers of
// one person. A local write is readable at once; what other computers write
// arrives later and is announced as an external change. Main thread only.
class KeyValueStore {
public:
    // Why the store changed from outside.
    enum class ChangeReason {
        serverChange,    // another computer's values arrived
        initialSync,     // the store was read for the first time in this run
        quotaViolation,  // a write was refused: the store is full
        accountChange,   // the store now belongs to another account
    };
    struct ExternalChange {
        // None when the reason is unknown.
        std::optional<ChangeReason> reason;
        // The keys whose values changed, when known.
        std::vector<std::string> keys;
    };
    enum class WriteResult { written, overQuota, failed };

    virtual ~KeyValueStore() = default;

    // Every key with its value.
    virtual const std::map<std::string, Bytes>& values() const = 0;
    // None when the key has no value.
    std::optional<Bytes> data(const std::string& key) const {
        const auto& all = values();
        auto it = all.find(key);
        if (it == all.end()) return std::nullopt;
        return it->second;
    }
    // A write over the quota is refused and also announced as a
    // quotaViolation change.
    virtual WriteResult setData(const std::string& key, const Bytes& value) = 0;
    // Brings the local copy up to date; false when the store cannot be
    // reached.
    virtual bool synchronize() = 0;
    // The identity of the account the store belongs to; none when it has none.
    virtual std::optional<std::string> accountIdentity() const = 0;
    // Told on the main thread, after the store has taken the change in.
    virtual sigc::connection observeExternalChanges(sigc::slot<void(const ExternalChange&)> slot) = 0;
};

}  // namespace norvale
