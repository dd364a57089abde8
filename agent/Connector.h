#pragma once
// The launchers (and, by the format, other kinds of peer) registered on the
// command server's connections, by socket id.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/sigslot.h"

namespace Connector {

struct Item {
    int type = 4;  // index into Constants::kServerKinds; a launcher is 4
    std::string host;
    uint16_t port = 0;
    int gameId = 0;
    uint16_t id = 0;
    int version = 0;

    std::string ToString() const;
};

class Holder : public sigslot::has_slots {
public:
    // Stores the item under the socket id, replacing one there.
    void Register(int64_t socketId, const Item& item);
    // False when nothing is registered under the id.
    bool Unregister(int64_t socketId);
    std::optional<Item> FindBySocket(int64_t socketId) const;
    // The lowest socket id registered with the game id, 0 for none.
    int64_t FindSocketByGameId(int gameId) const;
    bool IsEmpty() const { return items_.empty(); }
    size_t GetCount() const { return items_.size(); }

private:
    std::map<int64_t, Item> items_;
};

}  // namespace Connector
