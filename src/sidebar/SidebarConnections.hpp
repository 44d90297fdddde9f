#pragma once

#include <sigc++/sigc++.h>

#include <vector>

namespace norvale {

// The model connections of one view, all ended when the view goes or when
// it rebinds to another object.
class SidebarConnections {
public:
    SidebarConnections() = default;
    SidebarConnections(const SidebarConnections&) = delete;
    SidebarConnections& operator=(const SidebarConnections&) = delete;
    ~SidebarConnections() { clear(); }

    SidebarConnections& operator+=(sigc::connection connection) {
        connections_.push_back(connection);
        return *this;
    }
    void clear() {
        for (auto& connection : connections_) connection.disconnect();
        connections_.clear();
    }

private:
    std::vector<sigc::connection> connections_;
};

}  // namespace norvale
