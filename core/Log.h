#pragma once
// The program's one log. A statement is written under the log lock from its level
// to its end, so lines of different threads never mix:
//     LOG_WARNING << "Cannot remove task: " << name;
// Each statement becomes one line delivered to every target.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/Mutex.h"

enum LogLevel : int32_t {
    LOG_LEVEL_SECTION = -1,
    LOG_LEVEL_INFO = 1,
    LOG_LEVEL_WARNING = 2,
    LOG_LEVEL_ERROR = 3,
    LOG_LEVEL_FATAL = 4,
};

// A sink of finished lines. Level -1 is a section line: its title is its text.
class LogTarget {
public:
    virtual ~LogTarget() = default;
    virtual void Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
                       const std::string& text)
    {
    }
};

// A text sink: the time, optionally the process memory, the level word and the text.
class LogTargetPlain : public LogTarget {
public:
    virtual std::string FormatLine(int32_t level, int32_t indent, const std::string& title,
                                   const std::string& prefix, const std::string& text);
    void SetShowMemory(bool show) { showMemory_ = show; }
    bool GetShowMemory() const { return showMemory_; }

protected:
    // The section lines a target writes to itself when it is destroyed.
    void WriteClosingLines();

private:
    bool showMemory_ = false;
};

// The debugger's output channel.
class LogTargetDebug : public LogTargetPlain {
public:
    LogTargetDebug();
    ~LogTargetDebug() override;
    void Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
               const std::string& text) override;
};

// A file, opened and closed for every line so that it can be read, copied or
// deleted between lines and a crash loses nothing written.
class LogTargetFile : public LogTargetPlain {
public:
    // With truncate the file is emptied first; the banner follows either way.
    LogTargetFile(const std::string& path, bool truncate);
    ~LogTargetFile() override;
    void Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
               const std::string& text) override;
    const std::string& GetPath() const { return path_; }

private:
    std::string path_;
};

class Log {
public:
    struct Channel {
        std::string title;
        std::string prefix;
        bool headerWritten = false;
    };

    // An error value that can be streamed into a statement; it becomes a line of its
    // own, after the text before it, and the statement goes on with what follows.
    class Error {
    public:
        virtual ~Error() = default;
        virtual int32_t GetLevel() const = 0;
        virtual std::string GetMessage() const = 0;
    };

    Log();

    Log& operator<<(LogLevel level);
    Log& operator<<(const std::string& text);
    Log& operator<<(const char* text);
    Log& operator<<(int32_t value);
    Log& operator<<(uint32_t value);
    Log& operator<<(int64_t value);
    Log& operator<<(uint64_t value);
    Log& operator<<(bool value);
    Log& operator<<(const Error& error);
    // int64_t is long here; long long is a type of its own.
    Log& operator<<(long long value) { return *this << static_cast<int64_t>(value); }
    Log& operator<<(unsigned long long value) { return *this << static_cast<uint64_t>(value); }
    Log& operator<<(char c) { return *this << std::string(1, c); }

    void EndLine();
    void AddTarget(const std::shared_ptr<LogTarget>& target);
    // Takes a target out again (a test's capturing target, a closed file).
    void RemoveTarget(const std::shared_ptr<LogTarget>& target);
    void Write(int32_t level, int32_t indent, const std::string& title, const std::string& prefix,
               const std::string& text);

    // A statement made while another is open on the same thread (by code the
    // outer one calls for a value) writes its own line; the outer statement's
    // pieces so far are put aside meanwhile and go on afterwards.
    struct PendingStatement {
        std::string line;
        int32_t level = LOG_LEVEL_INFO;
        bool endedByError = false;
    };
    // Called under the log lock; true when another statement was open.
    bool BeginStatement(PendingStatement& pending);
    void EndStatement(bool nested, PendingStatement& pending);

private:
    std::vector<std::shared_ptr<LogTarget>> targets_;
    std::list<Channel> channels_;
    std::string line_;
    int32_t level_ = LOG_LEVEL_INFO;
    int32_t indent_ = 0;
    bool endedByError_ = false;  // the last piece so far was an error value
    int32_t openStatements_ = 0;
};

// Owns the log and its lock; created through Singleton by the first statement of
// the process, so it outlives every manager created after it.
class LogHolder {
public:
    LogHolder();
    static LogHolder& Instance();
    static void Lock();
    static void Unlock();
    static Log& GetLog();

    std::shared_ptr<Log> log;
    Mutex mutex;
};

// One statement: locks the log and sets the level on construction, ends the line
// and unlocks when it goes out of scope. A statement made after the log itself
// was destroyed at exit (a static object's destructor) is dropped: ending the
// process there, as a late use of a manager does, would replace the exit code
// the program was leaving with.
class LogStatement {
public:
    explicit LogStatement(LogLevel level);
    ~LogStatement();
    LogStatement(const LogStatement&) = delete;
    LogStatement& operator=(const LogStatement&) = delete;

    template <class T>
    LogStatement& operator<<(const T& value)
    {
        if (log_) *log_ << value;
        return *this;
    }

private:
    Log* log_;
    bool nested_ = false;
    Log::PendingStatement pending_;
};

#define LOG_INFO LogStatement(LOG_LEVEL_INFO)
#define LOG_WARNING LogStatement(LOG_LEVEL_WARNING)
#define LOG_ERROR LogStatement(LOG_LEVEL_ERROR)
#define LOG_FATAL LogStatement(LOG_LEVEL_FATAL)

// The working set in kilobytes ("1234K"), or megabytes ("1M"); with the change
// flag followed by the difference to the previous call (" (+4K)", " (-8K)").
std::string GetProcessMemoryText(bool megabytes, bool change);

// The banner every log target writes when it is constructed (the machine's
// texts from SystemInfo): section lines of that target alone, between two lines
// of 68 dashes.
void WriteLogBanner(LogTarget& target);

// A log file is started fresh once it has reached this size.
constexpr int64_t kLogTruncateSize = 102400;

struct ProgramLogTargets {
    std::shared_ptr<LogTargetFile> file;
    std::shared_ptr<LogTargetDebug> debug;
};

// The program's two targets: the file at this path first (emptied when it has
// reached kLogTruncateSize), with the memory column, then the debugger output.
ProgramLogTargets OpenProgramLog(const std::string& logFilePath);
// Takes them out of the log again; otherwise they close with the log at exit.
void CloseProgramLog(const ProgramLogTargets& targets);
