#pragma once
// What a user or a tool does to an installed file that the agent then cannot
// make the torrent's again, and the mends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvtest {

// Bytes appended after the file's own.
inline void Lengthen(const std::string& path, size_t bytes = 5000)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(bytes, 'x');
}

// chattr with one flag ("+i", "-i"); false where the file system refuses it.
inline bool Chattr(const char* flag, const std::string& path)
{
    return std::system(("chattr " + std::string(flag) + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

// A folder (holding one) in place of the file.
inline bool FolderInPlace(const std::string& path)
{
    std::filesystem::remove(path);
    return std::filesystem::create_directories(path + "/inner");
}

}  // namespace qvtest
