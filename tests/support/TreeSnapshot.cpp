/*
 * Turns a folder tree into a map that two snapshots can be compared by, taking one lstat for each
 * entry the recursive walk reaches. An error in the walk ends it, and the entries gathered until
 * then are returned.
 */
#include "tests/support/TreeSnapshot.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qvtest {

namespace fs = std::filesystem;

std::map<std::string, TreeEntry> SnapshotTree(const std::string& folder)
{
    std::map<std::string, TreeEntry> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string content;
        if (S_ISREG(st.st_mode)) {
            std::ifstream file(path, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(file), {});
        } else if (S_ISLNK(st.st_mode)) {
            std::error_code unread;
            content = fs::read_symlink(path, unread).string();
        }
        // Dropping the folder's own length leaves the slash in front: below "/tmp/a",
        // "/tmp/a/sub/f" becomes "/sub/f".
        entries[path.substr(folder.size())] = TreeEntry(st.st_uid, st.st_mode, content);
    }
    return entries;
}

}  // namespace qvtest
