#pragma once
// Small helpers for tests that work with real folders and the environment
// (temporary folders and file contents: tests/support/TempDir.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace testing_support {

// Sets (or, with nullopt, clears) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~ScopedEnv()
    {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline struct stat StatOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// Every name below /tmp that an account without a home may take for its
// folders ("/tmp/quarvel-" + uid, then "-1" to "-99"), made first by another
// account; all removed again with the object. Each test picks a user of its
// own, since the names are shared with every other test on the machine.
class TakenTempNames {
public:
    static constexpr int kCount = 100;
    TakenTempNames(uid_t user, uid_t other) : base_("/tmp/quarvel-" + std::to_string(user))
    {
        Remove();
        for (int i = 0; i < kCount; ++i) {
            const std::string path = Name(i);
            ::mkdir(path.c_str(), 0755);
            ::chown(path.c_str(), other, other);
        }
    }
    ~TakenTempNames() { Remove(); }
    TakenTempNames(const TakenTempNames&) = delete;
    TakenTempNames& operator=(const TakenTempNames&) = delete;

    std::string Name(int i) const { return i == 0 ? base_ : base_ + "-" + std::to_string(i); }
    // Every entry below the names, with its owner and size: what a program
    // made or changed there.
    std::set<std::string> Contents() const
    {
        std::set<std::string> entries;
        for (int i = 0; i < kCount; ++i) {
            std::error_code error;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(Name(i), error)) {
                struct stat st {};
                ::lstat(entry.path().c_str(), &st);
                entries.insert(entry.path().string() + ":" + std::to_string(st.st_uid) + ":" +
                               std::to_string(st.st_size));
            }
        }
        return entries;
    }

private:
    void Remove() const
    {
        for (int i = 0; i < kCount; ++i) {
            std::error_code error;
            std::filesystem::remove_all(Name(i), error);
        }
    }

    std::string base_;
};

}  // namespace testing_support
