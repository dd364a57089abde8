/*
 * Decides from a POSIX access list whether accounts other than root and the user may write. The
 * two entry points read the raw attribute, from an open file or a path, into a buffer of their own
 * and pass the bytes on to AccessListLetsOthersWrite. That function looks for the mask first and
 * then judges the entries, stopping at the first one that lets others write. A list that can't be
 * read or understood counts as letting others write.
 */
#include "platform/AccessList.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/GroupMembers.h"

namespace platform {
namespace {

constexpr const char* kAccessListAttribute = "system.posix_acl_access";
constexpr uint32_t kListVersion = 2;
constexpr size_t kHeaderSize = 4;
constexpr size_t kEntrySize = 8;  // tag (16 bits), permissions (16 bits), id (32 bits)

enum Tag : uint16_t {
    kOwner = 0x01,
    kNamedUser = 0x02,
    kOwningGroup = 0x04,
    kNamedGroup = 0x08,
    kMask = 0x10,
    kOthers = 0x20,
};
constexpr uint16_t kWrite = 0x02;

// The kernel keeps the list in little-endian order whatever the machine's.
uint32_t Little32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads the attribute through get (getxattr's shape) into buffer; grows the
// buffer once when the list is larger than its first size.
template <class Get>
AccessListBytes ReadList(Get get, std::vector<unsigned char>& buffer)
{
    AccessListBytes list;
    // Room for 32 entries, 4 + 32 * 8 = 260 bytes, so that a list up to that size needs one call.
    buffer.resize(kHeaderSize + 32 * kEntrySize);
    // The list may grow between asking for its size and reading it, hence more than one try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t length = get(buffer.data(), buffer.size());
        if (length >= 0) {
            list.state = AccessListBytes::State::kRead;
            // The bytes stay in the caller's buffer, which must outlive the list.
            list.bytes = buffer.data();
            list.size = static_cast<size_t>(length);
            return list;
        }
        // No list, or a file system without them, is an answer and not a failure: the state stays
        // kNone.
        if (errno == ENODATA || errno == ENOTSUP) return list;
        if (errno != ERANGE) break;
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0 || static_cast<size_t>(needed) > (1u << 20)) break;
        // One spare entry leaves room for a list that grows by one in the meantime.
        buffer.resize(static_cast<size_t>(needed) + kEntrySize);
    }
    list.state = AccessListBytes::State::kUnreadable;
    return list;
}

}  // namespace

bool AccessListLetsOthersWrite(const AccessListBytes& list, gid_t owningGroup, uid_t user)
{
    if (list.state == AccessListBytes::State::kNone) {
        // The group bits are the owning group's own.
        return Seam<GroupMembers>::Get().HasOtherMember(owningGroup, user);
    }
    // Five entries make 4 + 5 * 8 = 44 bytes; a size that leaves a remainder is no whole list.
    if (list.state != AccessListBytes::State::kRead || list.size < kHeaderSize ||
        (list.size - kHeaderSize) % kEntrySize != 0 || Little32(list.bytes) != kListVersion)
        return true;
    const size_t count = (list.size - kHeaderSize) / kEntrySize;
    // The mask bounds every named entry and the owning group; without one, the
    // entries count as they stand.
    uint16_t mask = 0xFFFF;
    // The mask is sought in a pass of its own, so the order of the entries doesn't matter.
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = list.bytes + kHeaderSize + i * kEntrySize;
        const uint16_t tag = Little16(entry);
        if (tag != kOwner && tag != kNamedUser && tag != kOwningGroup && tag != kNamedGroup && tag != kMask &&
            tag != kOthers)
            return true;
        if (tag == kMask) mask = Little16(entry + 2);
    }
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = list.bytes + kHeaderSize + i * kEntrySize;
        const uint16_t tag = Little16(entry);
        const uint16_t permissions = Little16(entry + 2);
        const uint32_t id = Little32(entry + 4);
        switch (tag) {
        case kOthers:
            // The mask is not applied here, as it doesn't bound this entry.
            if (permissions & kWrite) return true;
            break;
        case kNamedUser:
            // Permissions 7 under mask 5 leave no write bit. Root and the user themselves are not
            // others.
            if ((permissions & mask & kWrite) && id != 0 && id != user) return true;
            break;
        case kOwningGroup:
            if ((permissions & mask & kWrite) && Seam<GroupMembers>::Get().HasOtherMember(owningGroup, user))
                return true;
            break;
        case kNamedGroup:
            if ((permissions & mask & kWrite) && Seam<GroupMembers>::Get().HasOtherMember(static_cast<gid_t>(id), user))
                return true;
            break;
        default:  // the owner was judged by the caller; the mask bounds the others
            break;
        }
    }
    return false;
}

bool OpenFileListLetsOthersWrite(int fd, gid_t owningGroup, uid_t user)
{
    std::vector<unsigned char> buffer;
    const AccessListBytes list =
        ReadList([fd](void* to, size_t size) { return ::fgetxattr(fd, kAccessListAttribute, to, size); }, buffer);
    return AccessListLetsOthersWrite(list, owningGroup, user);
}

bool PathListLetsOthersWrite(const char* path, gid_t owningGroup, uid_t user)
{
    std::vector<unsigned char> buffer;
    const AccessListBytes list =
        ReadList([path](void* to, size_t size) { return ::getxattr(path, kAccessListAttribute, to, size); }, buffer);
    return AccessListLetsOthersWrite(list, owningGroup, user);
}

}  // namespace platform
