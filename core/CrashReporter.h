#pragma once
// The process-wide crash reporter: when the program crashes, a dump of the
// faulting thread goes into the storage folder, is packed with the program's
// logs into a zip report, and the callback may offer to send it.
#include <cstdint>
#include <set>
#include <string>

#include "platform/CrashHandler.h"

class CrashReporter {
public:
    enum Mode : int32_t {
        kOff = -1,
        kDumpAndReport = 1,
        kDumpReportAndMessage = 2,
    };
    // Called last with the crash text and the report's path; its result is the
    // filter's.
    using Callback = int32_t (*)(const std::string& crashText, const std::string& reportPath);

    // Storage-folder files packed into the report besides the dump.
    std::set<std::string> attachments;
    // The dump's file name begins with it.
    std::string reportName = "crash";
    int32_t mode = kOff;
    Callback callback = nullptr;

    // Off: the previous fault handling comes back. Otherwise the filter is in
    // place and the storage folder is taken from the core for the dump's path.
    void Install(int32_t mode);

    // Writes the dump (when pointers are given) and the report; runs on the
    // faulting thread. The dump is written before anything that allocates or
    // locks, so a crash inside the heap or with the log held still leaves it.
    int32_t HandleCrash(const char* crashText, platform::ExceptionPointers* pointers);

    // Packs the dump and the attachments into dump path less its extension +
    // ".zip"; the zip's path when it holds the dump (the dump is removed), else
    // the dump's own.
    std::string ZipReport(const std::string& dumpPath);

private:
    void TakeStorageFolder();

    // The storage folder in both forms, fixed while no crash runs.
    std::string storageFolder_;
    std::string nativeFolder_;
    bool haveFolder_ = false;
    // The folder's name matches only another account's entries: no dump.
    bool folderRefused_ = false;
};

// The one reporter, constructed before main and never destroyed.
extern CrashReporter& g_crashReporter;

// The filter installed for the fault signals: reports the six crash kinds and
// lets every other exception end the program without a report.
int32_t TopLevelExceptionFilter(platform::ExceptionPointers* pointers);

// The dump of the crash into an open file.
bool WriteMiniDump(int file, platform::ExceptionPointers* pointers);

// A UTC file time as "YYYYMMDD" + separator + "HHMMSS".
std::string FileTimeToText(uint64_t fileTime, const std::string& separator);

// The callback both programs install: asks whether to send the report and, on
// yes, sends it with the player's login and account id when they can be told.
int32_t AskSendReport(const std::string& crashText, const std::string& reportPath);
void ResolveLastLoginAndGeneralID(std::string& email, int64_t& userId);
bool SendReport(const std::string& reportPath, const std::string& email, int64_t userId);

// The game keeps the login and account id enciphered in its settings file; its
// cipher is the game's own. A build that knows it puts its decoder here; the
// default takes values stored in the clear (a login, a decimal id).
using LoginDecoder = bool (*)(const std::string& storedLogin, const std::string& storedId, std::string& login,
                              std::string& accountId);
void SetLoginDecoder(LoginDecoder decoder);
