#include "core/StoragePath.h"

#include <boost/filesystem.hpp>

#include "core/BaseFile.h"
#include "core/Constants.h"
#include "core/Directory.h"
#include "core/TextUtils.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SessionUser.h"
#include "platform/SpecialFolders.h"
#include "platform/WinError.h"

namespace {

constexpr char kWriteTestFile[] = "writetest.dat";

void RemoveFile(const std::string& path)
{
    boost::system::error_code ec;
    boost::filesystem::remove(platform::ToNative(NormalizePath(path)), ec);
}

// base + "\" + relative, ending in "\".
std::string FolderBelow(const std::string& base, const std::string& relative)
{
    std::string rest = relative;
    if (rest.empty() || rest.back() != '\\') rest += "\\";
    return base + "\\" + rest;
}

// Creates every level of folder below base (which exists).
void CreateLevels(const std::string& base, const std::string& folder)
{
    for (size_t slash = folder.find('\\', base.size() + 1); slash != std::string::npos;
         slash = folder.find('\\', slash + 1)) {
        // An existing folder is no error; a level that cannot be made shows as
        // an unwritable folder to the caller.
        boost::system::error_code ec;
        std::string native = platform::ToNative(folder.substr(0, slash + 1));
        if (boost::filesystem::create_directory(native, ec)) platform::HandToSessionUser(native);
    }
}

// A storage folder counts only when no account but root and the session user
// can change it or any folder on the way, links included: another account
// could otherwise replace what the programs keep and run. The folder for all
// users holds the levels that every account's programs made there, and any
// other candidate may lie where others can rename it away.
bool OnlyRootAndUserCanChange(const std::string& folder)
{
    return platform::Files().CheckPrivateFolder(platform::ToNative(folder)) == platform::kErrorSuccess;
}

}  // namespace

std::string GetSpecialFolderPath(int32_t id) { return platform::SHGetFolderPath(id | platform::CSIDL_FLAG_CREATE); }

std::string CreateFolderPath(int32_t id, const std::string& relative)
{
    std::string base = GetSpecialFolderPath(id);
    if (base.empty()) base = DataRoot;
    const std::string folder = FolderBelow(base, relative);
    CreateLevels(base, folder);
    return folder;
}

bool IsFolderWritable(const std::string& folder)
{
    std::string path = folder + kWriteTestFile;
    bool writable = false;
    {
        File file;
        // Made new: a link the session user put at the name is not followed.
        if (file.Open(path, File::kWriteFresh)) {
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
        const std::string base = GetSpecialFolderPath(id);
        if (base.empty()) continue;  // the user has no folder of this kind
        const std::string folder = FolderBelow(base, relative);
        // Judged before its levels are made too: nothing is made in a folder
        // of another account's.
        if (!OnlyRootAndUserCanChange(folder)) continue;
        CreateLevels(base, folder);
        if (!OnlyRootAndUserCanChange(folder)) continue;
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
