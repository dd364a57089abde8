/*
 * Asks the platform's firewall store whether a program is authorized, and adds it when it is not.
 * Constructing the object opens the profile; if that fails it stays uninitialized, and both
 * questions log a warning and return false until a later Initialize succeeds. Adding runs the
 * lookup first, so a program already enabled causes no write.
 */
#include "agent/WindowsFirewall.h"

#include <cinttypes>
#include <cstdio>

#include "core/Log.h"

namespace Tools {

namespace {
constexpr char kNotInitialized[] = "Instance is not initialized! Try to call Initialize() manually.";
constexpr size_t kMaxPathCharacters = 2000;
}  // namespace

// Widening through the signed type first is what fills the upper half: 0x80004005 prints as
// 0xFFFFFFFF80004005, while 0 prints as 0x0.
std::string FormatHResult(platform::HRESULT result)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIX64, static_cast<uint64_t>(static_cast<int64_t>(result)));
    return text;
}

WindowsFirewall::WindowsFirewall() { Initialize(); }

WindowsFirewall::~WindowsFirewall() { Uninitialize(); }

void WindowsFirewall::Uninitialize()
{
    // The store is only borrowed from the seam, so the pointer is dropped and nothing is deleted.
    profile_ = nullptr;
    initialized_ = false;
    comResult_ = platform::E_FAIL;
}

void WindowsFirewall::Initialize()
{
    // Starting from the cleared state lets this be called again at any time, with nothing kept
    // from an earlier profile.
    Uninitialize();
    // No apartment to enter here: the store is in-process and thread-neutral.
    comResult_ = platform::S_OK;
    platform::FirewallStore& store = platform::Seam<platform::FirewallStore>::Get();
    platform::HRESULT hr = store.OpenProfile();
    if (platform::FAILED(hr)) {
        LOG_WARNING << "Tools::WindowsFirewall::Initialize: get_CurrentProfile failed: " << FormatHResult(hr);
        Uninitialize();
        return;
    }
    profile_ = &store;
    initialized_ = true;
}

bool WindowsFirewall::Application_IsEnabled(const std::string& path, bool& enabled)
{
    if (!initialized_ || !profile_) {
        LOG_WARNING << "Tools::WindowsFirewall::Application_IsEnabled: " << kNotInitialized;
        return false;
    }
    // From here on a failed lookup leaves the caller's flag false; before this point it is
    // untouched.
    enabled = false;
    if (path.empty() || path.size() > kMaxPathCharacters) {
        LOG_WARNING << "Tools::WindowsFirewall::Application_IsEnabled: SysAllocString failed: "
                    << FormatHResult(platform::E_OUTOFMEMORY);
        return false;
    }
    platform::AuthorizedApplication entry;
    platform::HRESULT hr = profile_->Find(path, &entry);
    // A program missing from the list is an answer, not a failure: true is returned with enabled
    // still false.
    if (hr == platform::HRESULT_FILE_NOT_FOUND) return true;
    if (platform::FAILED(hr)) {
        LOG_WARNING << "Tools::WindowsFirewall::Application_IsEnabled: get_AuthorizedApplications failed: "
                    << FormatHResult(hr);
        return false;
    }
    enabled = entry.enabled;
    return true;
}

bool WindowsFirewall::Application_Add(const std::string& path, const std::string& name)
{
    if (!initialized_ || !profile_) {
        LOG_WARNING << "Tools::WindowsFirewall::Application_Add: " << kNotInitialized;
        return false;
    }
    bool enabled = false;
    if (!Application_IsEnabled(path, enabled)) return false;
    // The name is checked only after this, so an enabled program succeeds even with an empty name.
    // An entry that exists but is disabled goes on to Add.
    if (enabled) return true;
    if (name.empty()) {
        LOG_WARNING << "Tools::WindowsFirewall::Application_Add: SysAllocString failed: "
                    << FormatHResult(platform::E_OUTOFMEMORY);
        return false;
    }
    platform::AuthorizedApplication entry;
    entry.imagePath = path;
    entry.name = name;
    entry.enabled = true;
    platform::HRESULT hr = profile_->Add(entry);
    if (platform::FAILED(hr)) {
        LOG_WARNING << "Tools::WindowsFirewall::Application_Add: Add failed: " << FormatHResult(hr);
        return false;
    }
    return true;
}

}  // namespace Tools
