#include "core/StoragePath.h"

#include <boost/filesystem.hpp>

#include "core/BaseFile.h"
#include "core/Constants.h"
#include "core/Directory.h"
#include "core/TextUtils.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SessionUser.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr char kWriteTestFile[] = "writetest.dat";

void RemoveFile(const std::string& path)
{
    boost::system::error_code ec;
    boost::filesystem::remove(platform::ToNative(NormalizePath(path)), ec);
}

}  // namespace

std::string GetSpecialFolderPath(int32_t id) { return platform::SHGetFolderPath(id | platform::CSIDL_FLAG_CREATE); }

std::string CreateFolderPath(int32_t id, const std::string& relative)
{
    std::string base = GetSpecialFolderPath(id);
    if (base.empty()) base = DataRoot;
    base += "\\";
    std::string rest = relative;
    if (rest.empty() || rest.back() != '\\') rest += "\\";

    std::string level = base;
    size_t start = 0;
    for (size_t slash = rest.find('\\'); slash != std::string::npos; slash = rest.find('\\', start)) {
        level += rest.substr(start, slash - start + 1);
        start = slash + 1;
        // An existing folder is no error; a level that cannot be made shows as
        // an unwritable folder to the caller.
        boost::system::error_code ec;
        std::string native = platform::ToNative(level);
        if (boost::filesystem::create_directory(native, ec)) platform::HandToSessionUser(native);
    }
    return base + rest;
}

bool IsFolderWritable(const std::string& folder)
{
    std::string path = folder + kWriteTestFile;
    bool writable = false;
    {
        File file;
        if (file.Open(path, File::kWriteNew)) {
            static const char kProbe[5] = {'t', 'e', 's', 't', '!'};
            writable = file.Write(kProbe, sizeof kProbe) == static_cast<int32_t>(sizeof kProbe);
            file.Close();
        }
    }
    RemoveFile(path);
    return writable;
}

std::string GetStoragePath(const std::string& maker, const std::string& sub)
{
    std::string relative = maker + "\\" + sub;
    for (int32_t id : {platform::CSIDL_COMMON_APPDATA, platform::CSIDL_APPDATA, platform::CSIDL_LOCAL_APPDATA}) {
        std::string folder = CreateFolderPath(id, relative);
        if (IsFolderWritable(folder)) return folder;
    }
    platform::MessageBoxA(nullptr, "Unable to find suitable folder to save data", "Storage path error",
                          platform::MB_OK);
    return "";
}

std::string GetAgentPath(bool withExecutable)
{
    std::string folder = GetStoragePath(Constants::kMaker, "Update");
    if (withExecutable) folder = JoinPath(folder, Constants::kAgentExeName);
    return ToLower(folder);
}
