#pragma once

#include "foundation/Uuid.hpp"

#include <functional>
#include <map>

namespace norvale {

// Actions that owners register under a token they keep, told by `Owner` when
// something they care about changes. Adding under a token that is present
// replaces that action. The actions are copied out before the first one runs,
// so an action may add or remove entries (its own included); such changes
// count from the next round.
template <class Owner, class... Args>
class ObserverTable {
public:
    using Action = std::function<void(const Args&...)>;

    void add(const Uuid& token, Action action) { actions_[token] = std::move(action); }
    void remove(const Uuid& token) { actions_.erase(token); }
    bool contains(const Uuid& token) const { return actions_.count(token) != 0; }
    std::size_t size() const { return actions_.size(); }

private:
    friend Owner;
    void callAll(const Args&... args) const {
        const auto actions = actions_;
        for (const auto& [token, action] : actions)
            if (action) action(args...);
    }
    std::map<Uuid, Action> actions_;
};

}  // namespace norvale
