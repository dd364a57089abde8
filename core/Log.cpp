#include "core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "core/Singleton.h"
#include "core/SystemInfo.h"
#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessMemory.h"
#include "platform/WinError.h"

Log::Log() { channels_.push_back(Channel{"Main", "", false}); }

Log& Log::operator<<(LogLevel level)
{
    level_ = level;
    endedByError_ = false;
    return *this;
}
Log& Log::operator<<(const std::string& text)
{
    line_ += text;
    return *this;
}
Log& Log::operator<<(const char* text)
{
    if (text) line_ += text;
    return *this;
}
Log& Log::operator<<(int32_t value)
{
    line_ += std::to_string(value);
    return *this;
}
Log& Log::operator<<(uint32_t value)
{
    line_ += std::to_string(value);
    return *this;
}
Log& Log::operator<<(int64_t value)
{
    line_ += std::to_string(value);
    return *this;
}
Log& Log::operator<<(uint64_t value)
{
    line_ += std::to_string(value);
    return *this;
}
Log& Log::operator<<(bool value)
{
    line_ += value ? "true" : "false";
    return *this;
}
Log& Log::operator<<(const Error& error)
{
    // The text so far becomes a line of its own; the statement then goes on empty.
    if (!line_.empty()) EndLine();
    const Channel& channel = channels_.back();
    Write(error.GetLevel(), indent_, channel.title, channel.prefix, "{" + error.GetMessage() + "}");
    endedByError_ = true;
    return *this;
}

void Log::EndLine()
{
    // A statement whose last piece was an error value has said everything: no
    // empty line after the error's own.
    const bool nothingAfterError = endedByError_ && line_.empty();
    endedByError_ = false;
    if (nothingAfterError) return;
    const Channel& channel = channels_.back();
    Write(level_, indent_, channel.title, channel.prefix, line_);
    line_.clear();
}

void Log::AddTarget(const std::shared_ptr<LogTarget>& target)
{
    if (target) targets_.push_back(target);
}

void Log::RemoveTarget(const std::shared_ptr<LogTarget>& target)
{
    targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

void Log::Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
                const std::string& text)
{
    Channel& channel = channels_.back();
    if (!channel.headerWritten) {
        channel.headerWritten = true;
        Write(LOG_LEVEL_SECTION, indent, channel.title, channel.prefix, "");
    }
    // A copy: a target may add or remove targets while it writes.
    const std::vector<std::shared_ptr<LogTarget>> targets = targets_;
    for (const auto& target : targets) target->Write(level, indent, title, prefix, text);
}

bool Log::BeginStatement(PendingStatement& pending)
{
    if (openStatements_++ == 0) return false;
    pending.line.swap(line_);
    line_.clear();
    pending.level = level_;
    pending.endedByError = endedByError_;
    endedByError_ = false;
    return true;
}

void Log::EndStatement(bool nested, PendingStatement& pending)
{
    --openStatements_;
    if (!nested) return;
    line_.swap(pending.line);
    level_ = pending.level;
    endedByError_ = pending.endedByError;
}

LogHolder::LogHolder() : log(std::make_shared<Log>()) {}

LogHolder& LogHolder::Instance() { return *Singleton<LogHolder>::Instance(); }
void LogHolder::Lock() { Instance().mutex.Lock(); }
void LogHolder::Unlock() { Instance().mutex.Unlock(); }
Log& LogHolder::GetLog() { return *Instance().log; }

LogStatement::LogStatement(LogLevel level)
    : log_(Singleton<LogHolder>::IsDestroyed() ? nullptr : &LogHolder::GetLog())
{
    if (!log_) return;
    LogHolder::Lock();
    nested_ = log_->BeginStatement(pending_);
    *log_ << level;
}

LogStatement::~LogStatement()
{
    if (!log_) return;
    log_->EndLine();
    log_->EndStatement(nested_, pending_);
    LogHolder::Unlock();
}

std::string GetProcessMemoryText(bool megabytes, bool change)
{
    // One process-wide previous value, updated by every call whatever its flags.
    static std::atomic<int64_t> previousKilobytes{0};
    const int64_t kilobytes =
        static_cast<int64_t>(platform::Seam<platform::ProcessMemory>::Get().WorkingSetBytes() / 1024);
    const int64_t difference = kilobytes - previousKilobytes.exchange(kilobytes);
    std::string text = megabytes ? std::to_string(kilobytes / 1024) + "M" : std::to_string(kilobytes) + "K";
    if (change && difference > 0) text += " (+" + std::to_string(difference) + "K)";
    if (change && difference < 0) text += " (" + std::to_string(difference) + "K)";
    return text;
}

std::string LogTargetPlain::FormatLine(int32_t level, int32_t indent, const std::string& title,
                                       const std::string& prefix, const std::string& text)
{
    std::string line;
    char timeText[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(timeText, sizeof timeText, "%y/%m/%d %H:%M:%S: ", &local);
    line += timeText;
    if (showMemory_) line += "<" + GetProcessMemoryText(false, true) + "> ";
    line.append(static_cast<size_t>(std::max(indent, 0)) * 2, ' ');
    if (level == LOG_LEVEL_SECTION) {
        line += "[ " + title + " ]";
    } else {
        line += prefix;
        if (!prefix.empty()) line += ": ";
        if (level == LOG_LEVEL_WARNING) line += "Warning: ";
        if (level == LOG_LEVEL_ERROR) line += "Error: ";
        if (level == LOG_LEVEL_FATAL) line += "Fatal: ";
        line += text;
    }
    line += "\n";
    return line;
}

void LogTargetPlain::WriteClosingLines()
{
    const std::string dashes(68, '-');
    Write(LOG_LEVEL_SECTION, 0, dashes, "", "");
    Write(LOG_LEVEL_SECTION, 0, "Log target closed", "", "");
    Write(LOG_LEVEL_SECTION, 0, dashes, "", "");
}

void WriteLogBanner(LogTarget& target)
{
    const std::string dashes(68, '-');
    const std::string items[] = {
        dashes,
        "OS: " + GetOSVersionText(),
        "Computer: " + GetComputerNameText(),
        "Language: " + GetSystemLanguageName(),
        "Processor: " + GetProcessorText(),
        "Memory status: " + GetMemoryStatusText(),
        "Framework compiled at " + GetBuildDateText(),
        dashes,
    };
    for (const std::string& item : items) target.Write(LOG_LEVEL_SECTION, 0, item, "", "");
}

LogTargetDebug::LogTargetDebug() { WriteLogBanner(*this); }

LogTargetDebug::~LogTargetDebug() { WriteClosingLines(); }

void LogTargetDebug::Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
                           const std::string& text)
{
    platform::OutputDebugText(FormatLine(level, indent, title, prefix, text));
}

namespace {

// The log's own file calls go through the file layer, so that a log file the
// program creates gets the programs' file security like every other file, but
// without File and its error lines: a report of a failure would come straight
// back to the target that failed.
//
// The log's name is opened without following a link: its folder belongs to the
// session user, and an elevated program must not write, or empty, whatever
// file a link there names. A link is a file that cannot be opened.
platform::FileOpenResult OpenLogFile(const std::string& path, uint32_t access, uint32_t creation)
{
    // The name as the file system spells it, found without regard to case as
    // every path is; the folder so found is the one opened.
    const platform::NativePath resolved = platform::ResolveNative(path);
    if (resolved.error) {
        platform::FileOpenResult refused;
        refused.error = resolved.error;
        return refused;
    }
    const std::string& native = resolved.path;
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    return platform::Files().OpenBelow(folder, name, access, creation);
}

bool AppendToFile(const std::string& path, const std::string& bytes)
{
    platform::FileSystem& files = platform::Files();
    const platform::FileOpenResult opened = OpenLogFile(path, platform::kGenericWrite, platform::kOpenAlways);
    if (opened.handle == platform::kNoFile) return false;
    const bool written = files.Seek(opened.handle, 0, platform::kFileEnd).error == platform::kErrorSuccess &&
                         files.Write(opened.handle, bytes.data(), static_cast<uint32_t>(bytes.size())).error ==
                             platform::kErrorSuccess;
    files.Close(opened.handle);
    return written;
}

void EmptyFile(const std::string& path)
{
    const platform::FileOpenResult opened = OpenLogFile(path, platform::kGenericWrite, platform::kCreateAlways);
    if (opened.handle != platform::kNoFile) platform::Files().Close(opened.handle);
}

// -1 when the file cannot be opened.
int64_t FileSize(const std::string& path)
{
    platform::FileSystem& files = platform::Files();
    const platform::FileOpenResult opened = OpenLogFile(path, platform::kGenericRead, platform::kOpenExisting);
    if (opened.handle == platform::kNoFile) return -1;
    const platform::FilePositionResult size = files.GetSize(opened.handle);
    files.Close(opened.handle);
    return size.error == platform::kErrorSuccess ? size.value : -1;
}

}  // namespace

LogTargetFile::LogTargetFile(const std::string& path, bool truncate) : path_(path)
{
    if (truncate) EmptyFile(path_);
    WriteLogBanner(*this);
}

LogTargetFile::~LogTargetFile() { WriteClosingLines(); }

void LogTargetFile::Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
                          const std::string& text)
{
    // A file that cannot be opened drops the line for this target only.
    AppendToFile(path_, FormatLine(level, indent, title, prefix, text));
}

ProgramLogTargets OpenProgramLog(const std::string& logFilePath)
{
    ProgramLogTargets targets;
    const bool truncate = FileSize(logFilePath) >= kLogTruncateSize;
    targets.file = std::make_shared<LogTargetFile>(logFilePath, truncate);
    targets.file->SetShowMemory(true);
    targets.debug = std::make_shared<LogTargetDebug>();
    LogHolder::Lock();
    LogHolder::GetLog().AddTarget(targets.file);
    LogHolder::GetLog().AddTarget(targets.debug);
    LogHolder::Unlock();
    return targets;
}

void CloseProgramLog(const ProgramLogTargets& targets)
{
    LogHolder::Lock();
    LogHolder::GetLog().RemoveTarget(targets.file);
    LogHolder::GetLog().RemoveTarget(targets.debug);
    LogHolder::Unlock();
}
