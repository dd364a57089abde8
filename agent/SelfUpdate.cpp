#include "agent/SelfUpdate.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "agent/AgentFlags.h"
#include "agent/Server.h"
#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/DownloadManager.h"
#include "core/Inflate.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/MD5.h"
#include "core/ServerEndpoints.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {

std::string AgentFolder() { return Singleton<Core>::Instance()->storagePath; }

std::mutex g_limitsLock;
SelfUpdateLimits g_limits;

// What is left of one check's limits.
class UpdateBudget {
public:
    explicit UpdateBudget(const SelfUpdateLimits& limits)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeMs)),
          bytesLeft_(limits.memoryBytes)
    {
    }
    int64_t TimeLeftMs() const
    {
        // Rounded up, so a transfer given this much ends no earlier than the budget.
        return std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
    }
    bool OutOfTime() const { return TimeLeftMs() <= 0; }
    int64_t BytesLeft() const { return bytesLeft_; }
    void Hold(size_t bytes) { bytesLeft_ -= static_cast<int64_t>(bytes); }

private:
    std::chrono::steady_clock::time_point end_;
    int64_t bytesLeft_;
};

// A body collected into a string, refusing what would pass its cap (libcurl
// then fails the transfer): an endless reply stops there.
class CappedBody : public BaseFile {
public:
    explicit CappedBody(int64_t cap) : cap_(cap) { opened_ = true; }
    int32_t Write(const void* source, int32_t count) override
    {
        if (count <= 0) return 0;
        if (static_cast<int64_t>(text.size()) + count > cap_) {
            refused = true;
            return 0;
        }
        text.append(static_cast<const char*>(source), static_cast<size_t>(count));
        return BaseFile::Write(source, count);
    }

    std::string text;
    bool refused = false;

private:
    int64_t cap_;
};

enum class Fetched { kOk, kFailed, kOutOfTime, kTooLarge };

// The body of a URL within what is left of the budget.
Fetched Download(const std::string& url, const UpdateBudget& budget, std::string& content)
{
    if (budget.OutOfTime()) return Fetched::kOutOfTime;
    IntrusivePtr<CappedBody> body(new CappedBody(budget.BytesLeft()));
    if (!DownloadManager::GetUrlFile(url, body.get(), budget.TimeLeftMs())) {
        if (body->refused) return Fetched::kTooLarge;
        return budget.OutOfTime() ? Fetched::kOutOfTime : Fetched::kFailed;
    }
    content.swap(body->text);
    return Fetched::kOk;
}

// The line of a check given up at its limits; true when it was.
bool GivenUp(Fetched fetched)
{
    if (fetched == Fetched::kOutOfTime) {
        LOG_WARNING << "Self-Update skipped: the check ran out of time";
        return true;
    }
    if (fetched == Fetched::kTooLarge) {
        LOG_WARNING << "Self-Update skipped: the update does not fit in memory";
        return true;
    }
    return false;
}

std::string MD5Of(const std::string& content) { return MD5().Hash(content); }

// Keeps the run bit (and the rest of the mode) of the file being replaced, so
// the agent's new executable can still be started. False when either name may
// not be resolved.
bool CopyMode(const std::string& from, const std::string& to)
{
    const platform::NativePath source = platform::ResolveNative(from);
    const platform::NativePath target = platform::ResolveNative(to);
    if (source.error || target.error) return false;
    boost::system::error_code error;
    boost::filesystem::file_status status = boost::filesystem::status(source.path, error);
    if (error || !boost::filesystem::is_regular_file(status)) return true;
    boost::filesystem::permissions(target.path, status.permissions(), error);
    return true;
}

}  // namespace

AgentFileHash ParseAgentFileHash(const std::string& text)
{
    AgentFileHash hash;
    std::string md5 = text;
    if (!md5.empty() && md5.back() == '*') {
        hash.compressed = true;
        md5.pop_back();
    }
    hash.md5 = ToLowerAscii(md5);
    return hash;
}

std::string GetFileMD5(const std::string& path)
{
    File file;
    if (!file.Open(path, File::kRead)) return "-1";
    MD5Context context;
    MD5Init(context);
    unsigned char buffer[65536];
    for (int32_t got = file.Read(buffer, sizeof(buffer)); got > 0; got = file.Read(buffer, sizeof(buffer)))
        MD5Update(context, buffer, static_cast<size_t>(got));
    unsigned char digest[16];
    MD5Final(digest, context);
    return MD5::ToHex(digest);
}

bool IsSafeAgentFileName(const std::string& name)
{
    if (name.empty() || name.front() == '\\') return false;  // root-relative, or a "\\" share
    if (name.find_first_of(":/") != std::string::npos) return false;
    size_t start = 0;
    while (true) {
        size_t end = name.find('\\', start);
        std::string segment = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment.empty() || segment == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::map<std::string, AgentFileHash> ParseAgentFileList(const std::string& text)
{
    std::map<std::string, AgentFileHash> entries;
    // The list is 8-bit text up to its first zero byte.
    std::string list = text.substr(0, text.find('\0'));
    for (const std::string& line : SplitLines(list)) {
        if (line.size() < 3) continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || equals == line.size() - 1) continue;
        entries[line.substr(0, equals)] = ParseAgentFileHash(line.substr(equals + 1));
    }
    return entries;
}

SelfUpdateLimits GetSelfUpdateLimits()
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    return g_limits;
}

void SetSelfUpdateLimits(const SelfUpdateLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    g_limits = limits;
}

namespace {

// The list's part of the check; how its download ended.
Fetched FilesToUpdate(const std::string& folder, const UpdateBudget& budget,
                      std::map<std::string, AgentFileHash>& files)
{
    const std::string url = ServerEndpoints::kAgentFileList;
    LOG_INFO << "Tools::GetAgentFilesToUpdate: try URL: " << url;
    std::string list;
    const Fetched fetched = Download(url, budget, list);
    if (fetched != Fetched::kOk) return fetched;
    if (list.empty()) return Fetched::kFailed;
    for (const auto& entry : ParseAgentFileList(list)) {
        bool differs = !IsSafeAgentFileName(entry.first) ||
                       ToLowerAscii(GetFileMD5(folder + entry.first)) != entry.second.md5;
        if (differs) files[entry.first] = entry.second;
    }
    return Fetched::kOk;
}

}  // namespace

namespace Tools {

std::string GetAgentFilesToUpdate(const std::string& folder, std::map<std::string, AgentFileHash>& files)
{
    const UpdateBudget budget(GetSelfUpdateLimits());
    return FilesToUpdate(folder, budget, files) == Fetched::kOk ? ServerEndpoints::kAgentUpdateFolder : std::string();
}

std::string GetAgentFilesToUpdate(std::map<std::string, AgentFileHash>& files)
{
    return GetAgentFilesToUpdate(AgentFolder(), files);
}

}  // namespace Tools

void Server::check_self_update()
{
    LOG_INFO << "Server::check_self_update";
    const std::string folder = AgentFolder();
    UpdateBudget budget(GetSelfUpdateLimits());
    std::map<std::string, AgentFileHash> wanted;
    const Fetched list = FilesToUpdate(folder, budget, wanted);
    if (GivenUp(list)) return;
    if (list != Fetched::kOk) {
        LOG_WARNING << "Self-Update failed: unable to download settings";
        return;
    }
    const std::string source = ServerEndpoints::kAgentUpdateFolder;
    if (wanted.empty()) {
        LOG_INFO << "Self-Update: nothing to update.";
        return;
    }
    LOG_INFO << "Self-Update: new update available. Files total: " << static_cast<int32_t>(wanted.size());
    if (!AgentFlags::isAdmin && AgentFlags::canElevate) {
        // The elevated agent repeats the check and does the update.
        AgentFlags::relaunchRequested = true;
        return;
    }
    // Without a storage folder there is no installed copy to update.
    if (folder.empty()) {
        LOG_WARNING << "Self-Update failed: no storage folder";
        return;
    }

    std::map<std::string, std::string> loaded;
    for (const auto& entry : wanted) {
        const std::string& name = entry.first;
        if (!IsSafeAgentFileName(name)) continue;  // counts as missing: nothing is written
        const std::string url = source + name;
        LOG_INFO << "Self-Update: downloading file: " << LoggedText(url, kLoggedUrlBound);
        std::string content;
        const Fetched fetched = Download(url, budget, content);
        if (GivenUp(fetched)) return;
        if (fetched != Fetched::kOk) continue;
        if (entry.second.compressed) {
            // The inflated form is held beside the packed one while it is made.
            const int64_t memoryRoom = budget.BytesLeft() - static_cast<int64_t>(content.size());
            const bool memoryBound = memoryRoom < static_cast<int64_t>(kSelfUpdateInflateLimit);
            const size_t limit =
                memoryBound ? static_cast<size_t>(std::max<int64_t>(memoryRoom, 0)) : kSelfUpdateInflateLimit;
            std::string inflated;
            const int unpacked = InflateBounded(content.data(), content.size(), limit, inflated);
            if (unpacked == kInflateTooLarge && memoryBound && GivenUp(Fetched::kTooLarge)) return;
            if (unpacked != kInflateOk) {
                LOG_ERROR << "Self-Update: unable to unpack file: " << LoggedText(name, kLoggedPathBound);
                continue;
            }
            content.swap(inflated);
        }
        if (MD5Of(content) != entry.second.md5) continue;
        budget.Hold(content.size());
        loaded[name] = std::move(content);
    }
    if (loaded.size() < wanted.size()) {
        LOG_WARNING << "Self-Update failed: not all required files loaded!";
        return;
    }

    // Every new file is written whole beside its old one before anything is
    // swapped: a full disk (a failed open, a short write, a failed flush) leaves
    // every old file in place and the update failed.
    platform::FileSystem& files = platform::Files();
    std::vector<std::string> written;
    for (const auto& entry : loaded) {
        const std::string path = folder + entry.first;
        LOG_INFO << "Self-Update: replacing file: " << LoggedText(path, kLoggedPathBound);
        bool ready = WriteWholeFile(path + ".new", entry.second);
        if (ready) {
            ApplyFileSecurity(path + ".new");
            ready = CopyMode(path, path + ".new");
        }
        if (!ready) {
            LOG_ERROR << "Self-Update: unable to write file: " << LoggedText(path + ".new", kLoggedPathBound);
            for (const std::string& done : written) files.DeleteFile(done + ".new");
            LOG_WARNING << "Self-Update failed: files not written, nothing replaced";
            return;
        }
        written.push_back(path);
    }

    bool succeeded = true;
    for (const std::string& path : written) {
        files.DeleteFile(path + ".old");
        // The running executable keeps working under its ".old" name; a file
        // that did not exist before has nothing to move.
        const bool moved = files.MoveFile(path, path + ".old", false) == 0;
        if (files.MoveFile(path + ".new", path, false) != 0) {
            succeeded = false;
            if (moved) files.MoveFile(path + ".old", path, false);  // the live file stays where it was
        }
    }
    if (succeeded && !loaded.empty()) {
        AgentFlags::relaunchRequested = true;
        AgentFlags::wasCopied = true;
    }
}
