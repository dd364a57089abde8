#pragma once
// One open key under HKEY_CURRENT_USER, closed with the object. The launcher
// keeps its per-game values in "Software\Quarvel\" followed by the game's title.
#include <cstdint>
#include <string>

#include "platform/Registry.h"

class RegistryKey {
public:
    // Strings are read into buffers of this size; longer values do not read.
    static constexpr uint32_t kStringBufferSize = 2048;

    // "Software\Quarvel\" + title.
    static std::string GameKeyPath(const std::string& title);

    // Opened for reading only; not open when the key is missing.
    static RegistryKey OpenForReading(const std::string& path);
    // Opened with full access, created when missing.
    static RegistryKey OpenOrCreate(const std::string& path);

    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&&) = delete;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    bool IsOpen() const { return key_ != nullptr; }
    // A string value (the default value for an empty name) up to its first zero.
    bool ReadString(const std::string& name, std::string& value) const;
    // REG_SZ with its terminating zero.
    bool WriteString(const std::string& name, const std::string& value);
    bool ReadDword(const std::string& name, uint32_t& value) const;
    bool WriteDword(const std::string& name, uint32_t value);

private:
    explicit RegistryKey(platform::HKEY key) : key_(key) {}
    platform::HKEY key_ = nullptr;
};
