/*
 * Reads folders through the platform file layer and answers small path questions. A Directory
 * checks its path once, at construction; FindFirstEntry then takes a snapshot of the listing and
 * FindNextEntry walks it by index, so later changes on disk do not show. The name and type getters
 * describe the current entry, so they mean something only after a find call has returned true.
 * ListFilesRecursive runs this walk over a tree, with one set of folder identities shared by the
 * whole recursion.
 */
#include "core/Directory.h"

#include <boost/filesystem.hpp>
#include <set>

#include "core/Log.h"
#include "core/Win32Error.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/WinError.h"

Directory::Directory(const std::string& path) : path_(path)
{
    uint32_t error = platform::kErrorSuccess;
    const uint32_t attributes = platform::Files().GetAttributes(path_, &error);
    if (attributes == platform::kInvalidFileAttributes) {
        LOG_ERROR << "Failed to get attributes of directory \"" << path_ << "\" " << Win32Error(error);
        return;
    }
    // A path that names a file leaves valid_ false without a log line.
    valid_ = (attributes & platform::kAttributeDirectory) != 0;
}

bool Directory::FindFirstEntry()
{
    if (!valid_) return false;
    // The listing is taken whole, as "path\*.*" would list it; "." and ".."
    // never appear in it.
    platform::FolderListing listing = platform::Files().ListFolder(path_);
    // Stays true for an empty folder, so a following FindNextEntry returns false quietly instead
    // of logging a failure.
    searching_ = listing.error == platform::kErrorSuccess;
    entries_ = std::move(listing.entries);
    next_ = 0;
    current_ = platform::FolderEntry();
    if (!searching_ || entries_.empty()) return false;
    current_ = entries_[next_++];
    return true;
}

bool Directory::FindNextEntry()
{
    if (!valid_ || !searching_) {
        LOG_ERROR << "Directory::FindNextEntry" << " failed: " << "\"" << path_ << "\"";
        return false;
    }
    // At the end current_ is left alone: the getters go on describing the last entry.
    if (next_ >= entries_.size()) return false;
    current_ = entries_[next_++];
    return true;
}

std::string Directory::GetEntryName() const
{
    if (!valid_ || !searching_) {
        LOG_ERROR << "Directory::GetEntryName" << " failed: " << "\"" << path_ << "\"";
        return "";
    }
    return current_.name;
}

int32_t Directory::GetEntryType() const
{
    if (!valid_ || !searching_) {
        LOG_ERROR << "Directory::GetEntryType" << " failed: " << "\"" << path_ << "\"";
        return kError;
    }
    return (current_.attributes & platform::kAttributeDirectory) ? kFolder : kFile;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    // An empty b returns a as it is, with no backslash added.
    if (b.empty()) return a;
    std::string joined = a;
    if (!a.empty() && a.back() != '\\' && b.front() != '\\') joined += '\\';
    return joined + b;
}

bool FileExists(const std::string& path)
{
    const uint32_t attributes = platform::Files().GetAttributes(path, nullptr);
    return attributes != platform::kInvalidFileAttributes && (attributes & platform::kAttributeDirectory) == 0;
}

uint64_t GetFileLength(const std::string& path)
{
    const platform::NativePath native = platform::ResolveNative(path);
    if (native.error) return 0;
    // With an error code file_size reports failure here instead of throwing; an empty file also
    // gives 0.
    boost::system::error_code ec;
    const boost::uintmax_t size = boost::filesystem::file_size(native.path, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

std::string GetExeFolder()
{
    const std::string self = platform::Seam<platform::ProcessInfo>::Get().ExecutablePath();
    const size_t slash = self.rfind('\\');
    if (slash == std::string::npos) return "";
    // For "C:\Game\app.exe" slash is 7, so the first 8 characters, "C:\Game\", are returned.
    return self.substr(0, slash + 1);
}

namespace {

// Each folder is listed once, however many links lead to it: a link to a folder
// above would otherwise be entered again and again.
void ListFolderOnce(const std::string& folder, const std::string& ending, std::vector<std::string>& out, bool recurse,
                    std::set<platform::FileIdentity>& listed)
{
    platform::FileIdentity identity;
    // The identity is recorded before the folder is read, so a link back to it from below is
    // caught. A folder whose identity cannot be read is still listed.
    if (platform::Files().GetIdentity(folder, &identity) == platform::kErrorSuccess &&
        !listed.insert(identity).second)
        return;
    Directory directory(folder);
    if (!directory.FindFirstEntry()) return;
    do {
        const std::string name = directory.GetEntryName();
        const std::string path = JoinPath(folder, name);
        const int32_t type = directory.GetEntryType();
        if (type == Directory::kFile) {
            // The size test comes first because the unsigned subtraction would wrap for a short
            // name. "a.log" with ".log" compares from 5 - 4 = 1; case counts, and an empty ending
            // takes every file.
            if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                out.push_back(path);
        } else if (type == Directory::kFolder && recurse) {
            ListFolderOnce(path, ending, out, recurse, listed);
        }
    } while (directory.FindNextEntry());
}

}  // namespace

void ListFilesRecursive(const std::string& folder, const std::string& ending, std::vector<std::string>& out,
                        bool recurse)
{
    // Starts empty for each call, so repeated calls append the same files again.
    std::set<platform::FileIdentity> listed;
    ListFolderOnce(folder, ending, out, recurse, listed);
}
