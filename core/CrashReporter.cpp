/*
 * Turns a fatal exception into a dump file and, depending on the mode, a zip and a message box; a
 * callback may then decide the filter's result. Install copies the storage folder in advance, in
 * the program's form and the native one, so that the dump's name can be put together in stack
 * buffers. HandleCrash writes the dump before it logs, builds strings or zips, because those steps
 * allocate and may fail in a damaged process.
 */
#include "core/CrashReporter.h"

#include <boost/filesystem.hpp>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/Win32Error.h"
#include "core/ZipArchive.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SessionUser.h"
#include "platform/SignalSafeText.h"
#include "platform/WinError.h"

// Never destroyed: a crash during exit still finds it.
CrashReporter& g_crashReporter = *new CrashReporter();

namespace {

constexpr int64_t kFileTimeTicksPerSecond = 10000000;
// Seconds from 1601, where file times start, to 1970, where Unix times start.
constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600LL;
// Names tried for the dump: the plain one, then "-1" to "-9" before ".dmp".
constexpr int kMostDumpNames = 10;

// "%02u%02u%02u%s%02u%02u%02u" of the UTC calendar fields, without allocating.
void AppendFileTime(platform::SignalSafeText& out, uint64_t fileTime, const char* separator)
{
    // Whole seconds only: 116444736010000000 / 10000000 is 11644473601, less the epoch offset 1,
    // one second into 1970.
    int64_t seconds = static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kUnixEpochInFileTimeSeconds;
    platform::CivilTime t = platform::CivilTimeFromUnix(seconds);
    out.Decimal(t.year, 2).Decimal(t.month, 2).Decimal(t.day, 2).Add(separator);
    out.Decimal(t.hour, 2).Decimal(t.minute, 2).Decimal(t.second, 2);
}

std::string FileNamePart(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only these codes lead to a dump; the filter turns every other exception away before HandleCrash.
bool IsCrashKind(uint32_t code)
{
    switch (code) {
    case platform::EXCEPTION_ACCESS_VIOLATION:
    case platform::EXCEPTION_IN_PAGE_ERROR:
    case platform::EXCEPTION_ILLEGAL_INSTRUCTION:
    case platform::EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case platform::EXCEPTION_INT_DIVIDE_BY_ZERO:
    case platform::EXCEPTION_STACK_OVERFLOW: return true;
    default: return false;
    }
}

}  // namespace

// Copies the core's folder as it is now; a later change of storagePath goes unnoticed until the
// next call. An unresolvable folder is marked as refused, which differs from an empty one: the
// latter still allows a dump, under a name without a folder.
void CrashReporter::TakeStorageFolder()
{
    storageFolder_ = Singleton<Core>::Instance()->storagePath;
    const platform::NativePath native = platform::ResolveNative(storageFolder_);
    folderRefused_ = !storageFolder_.empty() && native.error != 0;
    nativeFolder_ = storageFolder_.empty() ? "" : native.path;
    if (!nativeFolder_.empty() && nativeFolder_.back() != '/') nativeFolder_ += '/';
    haveFolder_ = true;
}

// Call it once the core's storagePath is set, since the folder is taken here. kOff removes the
// filter and restores the default error mode.
void CrashReporter::Install(int32_t newMode)
{
    mode = newMode;
    if (mode == kOff) {
        platform::SetErrorMode(0);
        platform::SetUnhandledExceptionFilter(nullptr);
        return;
    }
    TakeStorageFolder();
    platform::SetErrorMode(platform::SEM_NOGPFAULTERRORBOX);
    platform::SetUnhandledExceptionFilter(TopLevelExceptionFilter);
}

// Without pointers no dump is written, but the crash text is still logged and the later steps
// still follow the mode.
int32_t CrashReporter::HandleCrash(const char* crashText, platform::ExceptionPointers* pointers)
{
    if (!haveFolder_) TakeStorageFolder();
    // First the dump, with fixed buffers and plain system calls only.
    char timeBuffer[40];
    platform::SignalSafeText timeText(timeBuffer, sizeof timeBuffer);
    AppendFileTime(timeText, GetUtcFileTime(), "-");
    char nativeBuffer[4608];
    platform::SignalSafeText nativeDump(nativeBuffer, sizeof nativeBuffer);
    char suffixBuffer[16];
    platform::SignalSafeText suffix(suffixBuffer, sizeof suffixBuffer);
    // Attempt 0 leaves the suffix empty and attempt 2 makes it "-2". The suffix buffer outlives
    // the call because dumpPath below is built from it.
    const auto nameDump = [&](int attempt) {
        suffix.Clear();
        if (attempt > 0) suffix.Add('-').Decimal(attempt);
        nativeDump.Clear();
        nativeDump.Add(nativeFolder_.c_str()).Add(reportName.c_str()).Add('-').Add(timeBuffer);
        nativeDump.Add(suffixBuffer).Add(".dmp");
    };
    int file = -1;
    if (pointers) {
        // A taken name (a link the session user put there, say) is never
        // opened: the next numbered name is tried.
        for (int attempt = 0; !folderRefused_ && attempt < kMostDumpNames && file < 0; ++attempt) {
            nameDump(attempt);
            bool taken = false;
            file = platform::CreateCrashFile(nativeBuffer, &taken);
            // Only a taken name is worth another attempt; success or a different failure ends the
            // loop.
            if (!taken) break;
        }
        if (file >= 0) WriteMiniDump(file, pointers);
        else nameDump(0);  // none made: the plain name stands for the dump
    }

    // Then, as far as the process still allows, the log lines and the report.
    std::string text = crashText ? crashText : "";
    LOG_FATAL << "##ExeCrashAt[" << text << "]";
    // Uses the same time and suffix as the native name, so the logged path matches the file that
    // was made.
    std::string dumpPath = storageFolder_ + reportName + "-" + timeBuffer + suffixBuffer + ".dmp";
    std::string reportPath;
    if (pointers) {
        LOG_FATAL << "Dump File: " << dumpPath;
        if (folderRefused_) LOG_ERROR << "Unable to open file \"" << dumpPath << "\" " << Win32Error(platform::kErrorAccessDenied);
        if (file >= 0) {
            // The handover works on the open descriptor, so it comes before the close; both come
            // before ZipReport takes up the dump by its path.
            platform::HandOpenFileToSessionUser(file);
            platform::CloseCrashFile(file);
        }
        reportPath = dumpPath;
    }
    // Relies on the numeric order of the modes: each value from kDumpAndReport upwards zips.
    if (mode >= kDumpAndReport) {
        reportPath = ZipReport(dumpPath);
        LOG_FATAL << "Report File: " << reportPath;
    }
    if (mode == kDumpReportAndMessage) {
        platform::MessageBoxA(nullptr,
                              "An critical error in the game occured...\nCrash Report generated and saved to:\n" +
                                  reportPath,
                              "Error", platform::MB_ICONERROR);
    }
    // The callback's return value becomes the exception filter's answer to the system.
    if (callback) return callback(text, reportPath);
    return platform::EXCEPTION_CONTINUE_SEARCH;
}

// Gives the path of whichever file holds the report: the zip if it contains the dump, otherwise
// the dump itself. For "a\b-1.dmp" the archive is "a\b-1.zip" and attachments are looked for in
// "a\".
std::string CrashReporter::ZipReport(const std::string& dumpPath)
{
    if (dumpPath.empty()) return "";
    size_t dot = dumpPath.find_last_of('.');
    std::string zipPath = (dot == std::string::npos ? dumpPath : dumpPath.substr(0, dot)) + ".zip";
    size_t slash = dumpPath.find_last_of('\\');
    std::string folder = slash == std::string::npos ? "" : dumpPath.substr(0, slash + 1);

    ZipArchive archive(zipPath);
    archive.AddFile(dumpPath, "");
    for (const std::string& attachment : attachments) archive.AddFile(folder + attachment, "");
    archive.ZipIt();

    // The dump is deleted only after the archive is found to hold it, so a failed zip never costs
    // the report. A failed deletion is ignored and leaves both files.
    if (ZipArchive::Holds(zipPath, FileNamePart(dumpPath))) {
        const platform::NativePath dump = platform::ResolveNative(dumpPath);
        boost::system::error_code ec;
        if (!dump.error) boost::filesystem::remove(dump.path, ec);
        return zipPath;
    }
    return dumpPath;
}

// Null pointers or a code outside IsCrashKind end here with no dump, log line or callback.
int32_t TopLevelExceptionFilter(platform::ExceptionPointers* pointers)
{
    if (!pointers || !IsCrashKind(pointers->record.code)) return platform::EXCEPTION_EXECUTE_HANDLER;
    char text[24];
    platform::SignalSafeText(text, sizeof text).Pointer(pointers->record.address);
    return g_crashReporter.HandleCrash(text, pointers);
}

bool WriteMiniDump(int file, platform::ExceptionPointers* pointers)
{
    return platform::MiniDumpWriteDump(file, pointers);
}

// Shares its formatting with the dump names; the result is copied out of the stack buffer.
std::string FileTimeToText(uint64_t fileTime, const std::string& separator)
{
    char buffer[64];
    platform::SignalSafeText text(buffer, sizeof buffer);
    AppendFileTime(text, fileTime, separator.c_str());
    return text.c_str();
}
