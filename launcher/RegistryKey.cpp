/*
 * Wraps the registry calls in an object that owns one key handle. Both open functions turn a
 * failure into a null handle, and each read or write tests for null first and returns false, so a
 * key that did not open can still be used. Reads also check the stored type, and on failure they
 * leave the caller's value untouched.
 */
#include "launcher/RegistryKey.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/Constants.h"

std::string RegistryKey::GameKeyPath(const std::string& title)
{
    return std::string("Software\\") + Constants::kMaker + "\\" + title;
}

RegistryKey RegistryKey::OpenForReading(const std::string& path)
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, path, 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        key = nullptr;
    return RegistryKey(key);
}

RegistryKey RegistryKey::OpenOrCreate(const std::string& path)
{
    platform::HKEY key = nullptr;
    uint32_t disposition = 0;
    if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, path, 0, nullptr, 0, platform::KEY_ALL_ACCESS, nullptr,
                                 &key, &disposition) != platform::ERROR_SUCCESS)
        key = nullptr;
    return RegistryKey(key);
}

// The source is left with null, so its destructor does not close the handle that now belongs here.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegistryKey::~RegistryKey()
{
    if (key_) platform::RegCloseKey(key_);
}

bool RegistryKey::ReadString(const std::string& name, std::string& value) const
{
    if (!key_) return false;
    std::vector<uint8_t> data(kStringBufferSize);
    // Passed in as the buffer's capacity, it comes back as the number of bytes stored, which
    // bounds the search for the zero below.
    uint32_t size = kStringBufferSize;
    uint32_t type = platform::REG_NONE;
    if (platform::RegQueryValueEx(key_, name, nullptr, &type, data.data(), &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_SZ)
        return false;
    const char* text = reinterpret_cast<const char*>(data.data());
    // Registry strings may be stored without a terminating zero, so the scan stops at size: "abc"
    // stored as 3 bytes still reads as "abc".
    value.assign(text, strnlen(text, size));
    return true;
}

bool RegistryKey::WriteString(const std::string& name, const std::string& value)
{
    if (!key_) return false;
    // The size counts the terminating zero, so "abc" is stored as 4 bytes and an empty string as
    // 1.
    return platform::RegSetValueEx(key_, name, 0, platform::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                   static_cast<uint32_t>(value.size() + 1)) == platform::ERROR_SUCCESS;
}

bool RegistryKey::ReadDword(const std::string& name, uint32_t& value) const
{
    if (!key_) return false;
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    uint32_t type = platform::REG_NONE;
    if (platform::RegQueryValueEx(key_, name, nullptr, &type, data, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_DWORD || size != sizeof data)
        return false;
    // Built lowest byte first, whatever the machine's own order: bytes 78 56 34 12 give
    // 0x12345678.
    value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
            static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    return true;
}

bool RegistryKey::WriteDword(const std::string& name, uint32_t value)
{
    if (!key_) return false;
    // The same byte order that ReadDword puts together: 1 is stored as 01 00 00 00.
    const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return platform::RegSetValueEx(key_, name, 0, platform::REG_DWORD, data, sizeof data) == platform::ERROR_SUCCESS;
}
