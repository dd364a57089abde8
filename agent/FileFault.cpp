/*
 * Turns a file error into one line of text: the cause, then the full path in the Windows form.
 */
#include "agent/FileFault.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/WinError.h"

std::string FileErrorLine(const std::string& cause, const std::string& savePath, const std::string& path)
{
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    // A path starting with a slash is taken as complete. Otherwise it is joined: /data and a\b.bin
    // give /data/a/b.bin, with no second slash if savePath already ends in one.
    if (native.empty() || native[0] != '/') native = savePath + (savePath.empty() || savePath.back() == '/' ? "" : "/") + native;
    return cause + ": " + platform::FromNative(native);
}

std::string FileFaultLine(const FileFault& fault, const std::string& savePath)
{
    // A file that is there but shorter has no cause of the system's.
    const std::string cause = fault.error == platform::kErrorInvalidData ? std::string("not the torrent's size")
                                                                          : platform::FileErrorText(fault.error);
    return FileErrorLine(cause, savePath, fault.path);
}
