#pragma once
// The firewall's list of authorized applications, as the firewall's COM
// objects present it (the current profile's AuthorizedApplications: one entry
// per program image, with a display name and an enabled state).
//
// Linux has no per-program firewall list, so the list is a store of our own:
// one text file, readable by every user and changed only by an administrator
// (root), at
//     $QV_FIREWALL_LIST            when set (an absolute native path), else
//     /var/lib/quarvel/firewall-authorized
// Each line is "<enabled 0|1>\t<name>\t<image path>"; image paths compare
// without regard to case, as Windows paths do. A file that someone other than
// root owns, or that others may write to, is not believed: its entries could
// have been put there by anyone. Changes are written to a new file beside it
// and renamed over it, so readers see the old list or the new one.
#include <cstdint>
#include <string>

#include "platform/Seam.h"

namespace platform {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): the entry is not in the list.
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline HRESULT HResultFromWin32(uint32_t error)
{
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

struct AuthorizedApplication {
    std::string imagePath;  // Windows form
    std::string name;
    bool enabled = true;
};

class FirewallStore {
public:
    virtual ~FirewallStore() = default;
    // Reaching the current profile: fails when the list cannot be read at all.
    virtual HRESULT OpenProfile() = 0;
    // S_OK with the entry, HRESULT_FILE_NOT_FOUND when the image is not listed,
    // another failure when the list cannot be read.
    virtual HRESULT Find(const std::string& imagePath, AuthorizedApplication* entry) = 0;
    // Adds the entry (replacing one of the same image); E_ACCESSDENIED for a
    // process that is not administrator.
    virtual HRESULT Add(const AuthorizedApplication& entry) = 0;
};

template <>
FirewallStore& Seam<FirewallStore>::Default();

constexpr const char kFirewallListVariable[] = "QV_FIREWALL_LIST";
constexpr const char kDefaultFirewallList[] = "/var/lib/quarvel/firewall-authorized";

// The native path of the default store's file.
std::string FirewallListPath();

}  // namespace platform
