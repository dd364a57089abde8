#pragma once
// The firewall's authorized applications, for exactly two questions: is this
// program authorized and enabled, and add it.
#include <cstdint>
#include <string>

#include "platform/Firewall.h"

namespace Tools {

class WindowsFirewall {
public:
    WindowsFirewall();
    ~WindowsFirewall();
    WindowsFirewall(const WindowsFirewall&) = delete;
    WindowsFirewall& operator=(const WindowsFirewall&) = delete;

    void Initialize();
    void Uninitialize();
    bool IsInitialized() const { return initialized_; }

    // False when the question could not be answered.
    bool Application_IsEnabled(const std::string& path, bool& enabled);
    // True when the program is authorized afterwards.
    bool Application_Add(const std::string& path, const std::string& name);

private:
    bool initialized_ = false;
    platform::HRESULT comResult_ = platform::E_FAIL;
    platform::FirewallStore* profile_ = nullptr;
};

// An HRESULT sign-extended to 64 bits in upper-case hexadecimal: "0x" then
// sixteen digits for a failure, no leading zeros otherwise.
std::string FormatHResult(platform::HRESULT result);

}  // namespace Tools
