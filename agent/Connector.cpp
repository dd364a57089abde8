/*
 * Keeps the registered peers in a map keyed by the socket id of their connection, and writes a log
 * line whenever one is added or removed.
 */
#include "agent/Connector.h"

#include <cstdio>

#include "core/Constants.h"
#include "core/Log.h"

namespace Connector {

std::string Item::ToString() const
{
    // Both numbers are range-checked before they index a table; one outside it prints as an empty
    // name.
    const char* kind = type >= 0 && type < Constants::kServerKindCount ? Constants::kServerKinds[type] : "";
    const char* product =
        gameId >= 0 && gameId < Constants::kProductCodeCount ? Constants::kProductCodes[gameId] : "";
    char text[512];
    // A very long host is cut to fit the buffer.
    std::snprintf(text, sizeof(text), "%s: %s: Host: %s:%d (id: %d, version: %d)", kind, product, host.c_str(),
                  static_cast<int>(port), static_cast<int>(id), version);
    return text;
}

void Holder::Register(int64_t socketId, const Item& item)
{
    items_[socketId] = item;
    LOG_INFO << "* Connector register: " << item.ToString();
}

bool Holder::Unregister(int64_t socketId)
{
    auto found = items_.find(socketId);
    if (found == items_.end()) return false;
    // Logged before the erase, which makes the iterator invalid.
    LOG_WARNING << "* Connector unregistered: " << found->second.ToString();
    items_.erase(found);
    return true;
}

std::optional<Item> Holder::FindBySocket(int64_t socketId) const
{
    auto found = items_.find(socketId);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

int64_t Holder::FindSocketByGameId(int gameId) const
{
    // The map is sorted by socket id, so the first match is the lowest. Since 0 means none, it
    // cannot serve as a real id here.
    for (const auto& entry : items_)
        if (entry.second.gameId == gameId) return entry.first;
    return 0;
}

}  // namespace Connector
