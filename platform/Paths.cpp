#include "platform/Paths.h"

#include <algorithm>

namespace platform {

std::string FromNative(const std::string& nativePath)
{
    std::string path = nativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!nativePath.empty() && nativePath[0] == '/') path = "Z:" + path;
    return path;
}

std::string ToNative(const std::string& windowsPath)
{
    std::string path = windowsPath;
    if (path.size() >= 2 && (path[1] == ':') && (path[0] == 'Z' || path[0] == 'z')) path.erase(0, 2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace platform
