#pragma once
// What the crash tests share: the candidate folders in a temporary folder, and a
// look into zip archives.
#include <sys/stat.h>
#include <ucontext.h>
#include <unzip.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/CrashHandler.h"
#include "platform/ElevationContract.h"
#include "platform/SpecialFolders.h"
#include "tests/storage/TestFolders.h"
#include "tests/support/TempDir.h"

namespace crashtest {

// The entries of a zip archive by name, with their contents; empty when it
// cannot be read.
inline std::map<std::string, std::string> ReadZip(const std::string& nativePath)
{
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen(nativePath.c_str());
    if (!zip) return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info info{};
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        std::string data(info.uncompressed_size, '\0');
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            int got = unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
            data.resize(got > 0 ? static_cast<size_t>(got) : 0);
            unzCloseCurrentFile(zip);
        }
        entries[name] = data;
    }
    unzClose(zip);
    return entries;
}

// The permission bits of a file, -1 when it cannot be looked at. Dumps and
// the reports that carry them must be 0600: they hold the process's memory.
inline int ModeOf(const std::string& nativePath)
{
    struct stat st {};
    if (::stat(nativePath.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Exception pointers as the fault handler fills them, for a fault said to be at
// `address`: the registers and stack are this thread's own, taken into
// `context`, and the frame chain starts at the caller's `frame` (its
// __builtin_frame_address(0)), which stays live while the caller runs.
inline platform::ExceptionPointers FaultHere(ucontext_t& context, uint32_t code, int signal, int signalCode,
                                             uintptr_t address, const void* frame)
{
    ::getcontext(&context);
    platform::ExceptionPointers pointers;
    pointers.record.code = code;
    pointers.record.signal = signal;
    pointers.record.signalCode = signalCode;
    pointers.record.address = address;
    pointers.context = &context;
    pointers.stackPointer = static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
    pointers.framePointer = reinterpret_cast<uintptr_t>(frame);
    return pointers;
}

// The session's folders, all below one temporary folder: common, roaming,
// local application data and the config folder of the registry.
struct SessionFolders {
    qvtest::TempDir temp;
    testing_support::ScopedEnv elevated{platform::kElevatedForUidVariable, std::nullopt};
    testing_support::ScopedEnv common{platform::kCommonAppDataVariable, temp / "common"};
    testing_support::ScopedEnv roaming{"XDG_DATA_HOME", temp / "roaming"};
    testing_support::ScopedEnv local{"XDG_STATE_HOME", temp / "local"};
    testing_support::ScopedEnv config{"XDG_CONFIG_HOME", temp / "config"};

    // The launcher's storage folder and the game's, natively.
    std::string Launcher(const std::string& name = "") const { return temp / ("common/Quarvel/Ashgrove 2/Launcher/" + name); }
    std::string Game(const std::string& name = "") const { return temp / ("common/Quarvel/Ashgrove 2/" + name); }
};

}  // namespace crashtest
