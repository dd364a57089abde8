#include "core/Log.h"

Log::Log() { channels_.push_back(Channel{"Main", "", false}); }

Log& Log::operator<<(LogLevel level)
{
    level_ = level;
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
    const Channel& channel = channels_.back();
    if (!line_.empty()) EndLine();
    Write(error.GetLevel(), indent_, channel.title, channel.prefix, "{" + error.GetMessage() + "}");
    return *this;
}

void Log::EndLine()
{
    const Channel& channel = channels_.back();
    Write(level_, indent_, channel.title, channel.prefix, line_);
    line_.clear();
}

void Log::AddTarget(const std::shared_ptr<LogTarget>& target) { targets_.push_back(target); }

void Log::Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
                const std::string& text)
{
    Channel& channel = channels_.back();
    if (!channel.headerWritten) {
        channel.headerWritten = true;
        Write(LOG_LEVEL_SECTION, indent, channel.title, channel.prefix, "");
    }
    for (const auto& target : targets_) target->Write(level, indent, title, prefix, text);
}

LogHolder& LogHolder::Instance()
{
    static LogHolder holder{std::make_shared<Log>(), {}};
    return holder;
}
void LogHolder::Lock() { Instance().mutex.Lock(); }
void LogHolder::Unlock() { Instance().mutex.Unlock(); }
Log& LogHolder::GetLog() { return *Instance().log; }

LogStatement::LogStatement(LogLevel level) : log_(LogHolder::GetLog())
{
    LogHolder::Lock();
    log_ << level;
}

LogStatement::~LogStatement()
{
    log_.EndLine();
    LogHolder::Unlock();
}
