#pragma once

#include <sigc++/sigc++.h>

#include <vector>

namespace norvale {

// The signal connections of one owner (a view's connections to its model),
// all ended when the owner goes or when it rebinds to another object.
class ScopedConnections {
public:
    ScopedConnections() = default;
    ScopedConnections(const ScopedConnections&) = delete;
    ScopedConnections& operator=(const ScopedConnections&) = delete;
    ~ScopedConnections() { clear(); }

    ScopedConnections& operator+=(sigc::connection connection) {
        connections_.push_back(connection);
        return *this;
    }
    bool empty() const { return connections_.empty(); }
    void clear() {
        for (auto& connection : connections_) connection.disconnect();
        connections_.clear();
    }

private:
    std::vector<sigc::connection> connections_;
};

}  // namespace norvale
