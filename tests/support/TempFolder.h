#pragma once
// A fresh folder under /tmp for one test, removed with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/Paths.h"

namespace qvtest {

class TempFolder {
public:
    // The name carries upper-case letters, so that every path through it also
    // exercises the case-insensitive path resolution.
    TempFolder()
    {
        char pattern[] = "/tmp/QvTest-XXXXXX";
        native_ = ::mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(native_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Native() const { return native_; }
    std::string Native(const std::string& relative) const { return native_ + "/" + relative; }
    // The Windows form of the folder, or of a path below it, with a backslash between.
    std::string Path() const { return platform::FromNative(native_); }
    std::string Path(const std::string& relative) const { return platform::FromNative(native_ + "/" + relative); }

private:
    std::string native_;
};

}  // namespace qvtest
