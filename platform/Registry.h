#pragma once
// The registry, shaped like the Win32 calls the programs make.
//   HKEY_CURRENT_USER  a persistent store of our own under $XDG_CONFIG_HOME:
//                      keys are folders, each holding its typed values in one
//                      file that is replaced atomically (temp file, rename);
//                      folders and files are the session user's alone. A
//                      user without such a folder (SpecialFolders.h) has no
//                      keys here: opening them fails.
//   HKEY_LOCAL_MACHINE read-only facts about the machine (the processor).
// Key and value names compare without regard to (ASCII) case.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/RegistryValueTypes.h"
#include "platform/Seam.h"

namespace platform {

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using LSTATUS = int32_t;
using REGSAM = uint32_t;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Dispositions of RegCreateKeyEx.
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Results (Windows error numbers).
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;

class Registry {
public:
    virtual ~Registry() = default;
    virtual LSTATUS OpenKey(HKEY parent, const std::string& subKey, REGSAM access, HKEY* result) = 0;
    virtual LSTATUS CreateKey(HKEY parent, const std::string& subKey, REGSAM access, HKEY* result,
                              uint32_t* disposition) = 0;
    // Query semantics of RegQueryValueEx: data may be null to learn the size;
    // a buffer too small gives ERROR_MORE_DATA with *size set to what is needed.
    virtual LSTATUS QueryValue(HKEY key, const std::string& name, uint32_t* type, uint8_t* data,
                               uint32_t* size) = 0;
    virtual LSTATUS SetValue(HKEY key, const std::string& name, uint32_t type, const uint8_t* data,
                             uint32_t size) = 0;
    virtual LSTATUS DeleteValue(HKEY key, const std::string& name) = 0;
    virtual LSTATUS CloseKey(HKEY key) = 0;
};

template <>
Registry& Seam<Registry>::Default();

// The store behind the default, on a given folder (the default uses
// $XDG_CONFIG_HOME/quarvel/registry, looked up anew for every key opened).
std::unique_ptr<Registry> NewFileRegistry(const std::string& nativeRootFolder);

// The Win32 calls. Reserved, class, option and security arguments keep their
// places and are ignored.
inline LSTATUS RegOpenKeyEx(HKEY key, const std::string& subKey, uint32_t /*options*/, REGSAM access, HKEY* result)
{
    return Seam<Registry>::Get().OpenKey(key, subKey, access, result);
}
inline LSTATUS RegCreateKeyEx(HKEY key, const std::string& subKey, uint32_t /*reserved*/, const char* /*keyClass*/,
                              uint32_t /*options*/, REGSAM access, const void* /*security*/, HKEY* result,
                              uint32_t* disposition)
{
    return Seam<Registry>::Get().CreateKey(key, subKey, access, result, disposition);
}
inline LSTATUS RegQueryValueEx(HKEY key, const std::string& name, uint32_t* /*reserved*/, uint32_t* type,
                               uint8_t* data, uint32_t* size)
{
    return Seam<Registry>::Get().QueryValue(key, name, type, data, size);
}
inline LSTATUS RegSetValueEx(HKEY key, const std::string& name, uint32_t /*reserved*/, uint32_t type,
                             const uint8_t* data, uint32_t size)
{
    return Seam<Registry>::Get().SetValue(key, name, type, data, size);
}
inline LSTATUS RegDeleteValue(HKEY key, const std::string& name) { return Seam<Registry>::Get().DeleteValue(key, name); }
inline LSTATUS RegCloseKey(HKEY key) { return Seam<Registry>::Get().CloseKey(key); }

}  // namespace platform
