#pragma once
// POSIX access lists for test folders, written as the kernel keeps them (the
// "system.posix_acl_access" and "system.posix_acl_default" attributes), so
// that no tool is needed to set them.
#include <sys/types.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct AccessEntry {
    enum Tag : uint16_t { kOwner = 1, kUser = 2, kOwningGroup = 4, kGroup = 8, kMask = 0x10, kOthers = 0x20 };
    uint16_t tag;
    uint16_t permissions;  // 4 read, 2 write, 1 search
    uint32_t id = UINT32_MAX;
};

// The attribute's bytes: the version, then each entry, in little-endian order.
inline std::string AccessListBytes(const std::vector<AccessEntry>& entries, uint32_t version = 2)
{
    std::string bytes;
    const auto put = [&bytes](uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(version, 4);
    for (const AccessEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// A full list: the owner rwx, the owning group as given, the named entries,
// the mask and r-x for others. True when the file system took it.
inline bool SetAccessList(const std::string& path, const std::vector<AccessEntry>& named, uint16_t mask = 7,
                          bool defaultList = false, uint16_t owningGroup = 5)
{
    std::vector<AccessEntry> entries{{AccessEntry::kOwner, 7}};
    for (const AccessEntry& entry : named)
        if (entry.tag == AccessEntry::kUser) entries.push_back(entry);
    entries.push_back({AccessEntry::kOwningGroup, owningGroup});
    for (const AccessEntry& entry : named)
        if (entry.tag == AccessEntry::kGroup) entries.push_back(entry);
    entries.push_back({AccessEntry::kMask, mask});
    entries.push_back({AccessEntry::kOthers, 5});
    const std::string bytes = AccessListBytes(entries);
    const char* attribute = defaultList ? "system.posix_acl_default" : "system.posix_acl_access";
    return ::setxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

}  // namespace qvtest
