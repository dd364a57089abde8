/*
 * Keeps the authorized applications in a text file and reads it afresh at every call, so the store
 * object holds no state of its own. Find and Add both work on the entries Load parses, after Load
 * has judged the open file. Add changes that list in memory and hands the whole of it to Save,
 * which puts a new file in place of the old one.
 */
#include "platform/Firewall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/Administrator.h"
#include "platform/WinError.h"

namespace platform {

std::string FirewallListPath()
{
    const char* configured = std::getenv(kFirewallListVariable);
    // A relative or empty value is ignored, so the list's place never depends on the working
    // directory.
    if (configured && *configured == '/') return configured;
    return kDefaultFirewallList;
}

namespace {

std::string FolderOf(const std::string& path)
{
    // "/var/lib/x" gives "/var/lib"; "/x" gives "/", where cutting at the slash would leave an
    // empty name.
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Only ASCII letters are folded and both slashes count as one: "C:/Apps/Run.exe" equals
// "c:\apps\RUN.EXE", while other bytes must match exactly.
bool SamePath(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '/' ? '\\' : a[i];
        char y = b[i] == '/' ? '\\' : b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Only root's own, not writable by others: anything else may be forged.
bool Trustworthy(const struct stat& st) { return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

class FileFirewallStore : public FirewallStore {
public:
    HRESULT OpenProfile() override
    {
        // The entries are dropped; only whether the list loads matters here.
        std::vector<AuthorizedApplication> entries;
        return Load(entries);
    }

    HRESULT Find(const std::string& imagePath, AuthorizedApplication* entry) override
    {
        std::vector<AuthorizedApplication> entries;
        HRESULT hr = Load(entries);
        if (FAILED(hr)) return hr;
        for (const AuthorizedApplication& e : entries) {
            if (SamePath(e.imagePath, imagePath)) {
                if (entry) *entry = e;
                return S_OK;
            }
        }
        return HRESULT_FILE_NOT_FOUND;
    }

    HRESULT Add(const AuthorizedApplication& entry) override
    {
        if (!IsAdministrator()) return E_ACCESSDENIED;
        // Tab and newline separate the fields and lines of the file, so inside a value they would
        // shift or split entries when read back. Load drops an entry with an empty path.
        if (entry.imagePath.empty() || entry.imagePath.find_first_of("\t\n\r") != std::string::npos ||
            entry.name.find_first_of("\t\n\r") != std::string::npos)
            return E_INVALIDARG;
        std::vector<AuthorizedApplication> entries;
        HRESULT hr = Load(entries);
        if (FAILED(hr)) return hr;
        bool replaced = false;
        // Runs on past the first match, so duplicates in the file all take the new values.
        for (AuthorizedApplication& e : entries) {
            if (SamePath(e.imagePath, entry.imagePath)) {
                e = entry;
                replaced = true;
            }
        }
        if (!replaced) entries.push_back(entry);
        return Save(entries);
    }

private:
    // A missing list is an empty one.
    static HRESULT Load(std::vector<AuthorizedApplication>& entries)
    {
        const std::string path = FirewallListPath();
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // Also the result when the folder does not exist yet.
            if (errno == ENOENT) return S_OK;
            return HResultFromWin32(WinErrorFromErrno(errno));
        }
        struct stat st {};
        // Judged through the descriptor, so the file checked is the one read, even if the name is
        // replaced meanwhile.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return E_FAIL;
        }
        if (!Trustworthy(st)) {
            close(fd);
            return E_ACCESSDENIED;
        }
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(got));
        close(fd);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // In "1\tEditor\tC:\e.exe" the tabs are at 1 and 8, so the name is the 6 characters
            // from 2. A line with fewer than two tabs is skipped.
            size_t first = line.find('\t');
            size_t second = first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
            if (second == std::string::npos) continue;
            AuthorizedApplication e;
            // Every value but "0" counts as enabled.
            e.enabled = line.substr(0, first) != "0";
            e.name = line.substr(first + 1, second - first - 1);
            e.imagePath = line.substr(second + 1);
            if (!e.imagePath.empty()) entries.push_back(e);
        }
        return S_OK;
    }

    static HRESULT Save(const std::vector<AuthorizedApplication>& entries)
    {
        const std::string path = FirewallListPath();
        const std::string folder = FolderOf(path);
        // Makes only the last folder of the path; those above it must exist.
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return HResultFromWin32(WinErrorFromErrno(errno));
        const std::string fresh = path + ".new";
        // Clears what an interrupted save left, since O_EXCL refuses an existing name.
        unlink(fresh.c_str());
        int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return HResultFromWin32(WinErrorFromErrno(errno));
        std::string text;
        for (const AuthorizedApplication& e : entries)
            text += std::string(e.enabled ? "1" : "0") + "\t" + e.name + "\t" + e.imagePath + "\n";
        bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // The umask may have narrowed the mode given to open, and other users must be able to read
        // the list.
        ok = fchmod(fd, 0644) == 0 && ok;
        // Flushed before the rename, so the name does not come to stand over unwritten bytes after
        // a crash.
        ok = fsync(fd) == 0 && ok;
        close(fd);
        if (!ok || rename(fresh.c_str(), path.c_str()) != 0) {
            // Taken before unlink can overwrite errno.
            int saved = errno;
            unlink(fresh.c_str());
            return HResultFromWin32(WinErrorFromErrno(saved ? saved : EIO));
        }
        return S_OK;
    }
};

}  // namespace

template <>
FirewallStore& Seam<FirewallStore>::Default()
{
    // Built at the first call and shared by all later ones.
    static FileFirewallStore store;
    return store;
}

}  // namespace platform
