/*
 * Keeps a registry in folders and files: a key of the current user is a folder below the store's
 * root with its values in one file there, while the local machine's keys are read-only and
 * answered from GetMachineFacts. A query or change first copies what stands behind its handle
 * (Resolve) and works on the copy, so the mutex is not held during file work. A change locks the
 * key's folder, loads all its values, alters one and replaces the file by rename, which is why
 * reads need no lock. Key and value names match without regard to ASCII case.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/RegistryMachineKeys.h"
#include "platform/SessionUser.h"
#include "platform/SpecialFolders.h"
#include "platform/WinError.h"

// What an open key handle points to. It is filled before it enters the live set and not changed
// afterwards, so a copy stays true for as long as the key is open.
struct platform::RegistryKeyHandle {
    bool machine = false;
    // Lower-cased key path below the root, components joined with "\".
    std::string path;
    // HKEY_CURRENT_USER: the key's native folder.
    std::string folder;
    // The rights asked for at opening; each later call on the handle tests the ones it needs.
    REGSAM access = 0;
};

namespace platform {
namespace {

// EncodeComponent writes a leading dot as %2E, so no key's folder can take this name.
constexpr char kValuesFile[] = "/.values";
constexpr char kValuesMagic[] = "QVREG1\n";

// Changes A to Z alone, whatever the locale, so the bytes of UTF-8 letters pass through untouched.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(const std::string& text)
{
    std::string out = text;
    for (char& c : out) c = LowerAscii(c);
    return out;
}

// Doubled and trailing backslashes add no component: "One\\Two\" gives "one" and "two".
std::vector<std::string> SplitKeyPath(const std::string& subKey)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : subKey) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(LowerAscii(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(LowerAscii(part));
    return parts;
}

// A key name as one folder name: nothing in it can climb out of the store or
// name a folder the store uses itself.
std::string EncodeComponent(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // A dot is plain except in first place, which rules out "." and "..": ".a" becomes "%2Ea".
        // The percent sign is not in the list and is itself encoded, so two different names cannot
        // give the same folder.
        bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80 ||
                     std::strchr(" _-+,;=@()[]{}!#$&'^~", c) != nullptr || (c == '.' && i > 0);
        // strchr also finds the NUL that ends its list, so a zero byte would count as plain
        // without the second test.
        if (plain && c != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The type is stored and given back as a number; nothing here interprets the data by it.
struct Value {
    std::string name;
    uint32_t type = REG_NONE;
    std::string data;
};

// Lowest byte first on every machine: 0x0102 is written as 02 01 00 00.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// pos must not be past the end, as the subtraction is unsigned. On false it has not moved.
bool GetU32(const std::string& in, size_t& pos, uint32_t& v)
{
    if (in.size() - pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    return true;
}

// Compares n with what is left instead of adding it to pos, so a huge length in the file cannot
// overflow a sum.
bool GetBytes(const std::string& in, size_t& pos, uint32_t n, std::string& out)
{
    if (in.size() - pos < n) return false;
    out.assign(in, pos, n);
    pos += n;
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is not the end of the file and is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Records follow each other to the end of the file: type, name size, name, data size, data. A
// record cut short ends the parse, and the whole ones before it are kept.
std::vector<Value> ParseValues(const std::string& bytes)
{
    std::vector<Value> values;
    // Seven bytes: the literal's closing NUL is not part of the file.
    size_t magic = sizeof kValuesMagic - 1;
    if (bytes.compare(0, magic, kValuesMagic) != 0) return values;
    size_t pos = magic;
    while (pos < bytes.size()) {
        Value v;
        uint32_t nameSize = 0, dataSize = 0;
        if (!GetU32(bytes, pos, v.type) || !GetU32(bytes, pos, nameSize) || !GetBytes(bytes, pos, nameSize, v.name) ||
            !GetU32(bytes, pos, dataSize) || !GetBytes(bytes, pos, dataSize, v.data))
            break;
        values.push_back(std::move(v));
    }
    return values;
}

// Must put the fields in the order ParseValues takes them. A value named "a" with four bytes of
// data takes 4 + 4 + 1 + 4 + 4 = 17 bytes after the seven of the header.
std::string SerializeValues(const std::vector<Value>& values)
{
    std::string out = kValuesMagic;
    for (const Value& v : values) {
        PutU32(out, v.type);
        PutU32(out, static_cast<uint32_t>(v.name.size()));
        out += v.name;
        PutU32(out, static_cast<uint32_t>(v.data.size()));
        out += v.data;
    }
    return out;
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the key's value file: a reader sees the old file or the new one,
// never a part.
LSTATUS ReplaceValuesFile(const std::string& folder, const std::vector<Value>& values)
{
    // The process id tells processes apart in the temporary name, the counter the calls within one
    // process.
    static std::atomic<unsigned> counter{0};
    std::string target = folder + kValuesFile;
    std::string temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return static_cast<LSTATUS>(WinErrorFromErrno(errno));
    // The contents must reach the disk before the rename, or a crash could leave the real name on
    // an incomplete file.
    bool ok = WriteAll(fd, SerializeValues(values)) && ::fsync(fd) == 0;
    // Saved at once, because close may change errno.
    int error = errno;
    ::close(fd);
    // Done under the temporary name, so the file is ready when it appears under its real one.
    if (ok) HandToSessionUser(temp);
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        if (ok) error = errno;
        ::unlink(temp.c_str());
        return static_cast<LSTATUS>(WinErrorFromErrno(error));
    }
    return ERROR_SUCCESS;
}

// Holds the key folder's lock while its values are read, changed and written,
// so two processes changing one key never lose each other's values.
class FolderLock {
public:
    // The lock is on the folder because each change replaces the values file: a lock on the old
    // file would not hold off a writer that opened the new one. Each object opens the folder anew,
    // so threads of one process exclude each other too.
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FolderLock()
    {
        // Closing the descriptor also gives up the flock taken on it.
        if (fd_ >= 0) ::close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

// The two roots are known by their value alone: they are not in live_, and they are neither
// dereferenced nor deleted.
bool IsPredefined(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

// Owns the handles it gives out until CloseKey or the destructor deletes them. A handle opened by
// another instance is not in live_ and is refused.
class FileRegistry : public Registry {
public:
    explicit FileRegistry(std::string root) : root_(std::move(root)) {}
    ~FileRegistry() override
    {
        for (HKEY key : live_) delete key;
    }

    LSTATUS OpenKey(HKEY parent, const std::string& subKey, REGSAM access, HKEY* result) override
    {
        return Open(parent, subKey, access, result, nullptr, false);
    }

    LSTATUS CreateKey(HKEY parent, const std::string& subKey, REGSAM access, HKEY* result,
                      uint32_t* disposition) override
    {
        return Open(parent, subKey, access, result, disposition, true);
    }

    LSTATUS QueryValue(HKEY key, const std::string& name, uint32_t* type, uint8_t* data, uint32_t* size) override
    {
        RegistryKeyHandle handle;
        if (!Resolve(key, handle)) return ERROR_INVALID_HANDLE;
        if (!(handle.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        if (data && !size) return ERROR_INVALID_PARAMETER;
        std::vector<Value> values = Load(handle);
        const Value* found = Find(values, name);
        if (!found) return ERROR_FILE_NOT_FOUND;
        if (type) *type = found->type;
        auto needed = static_cast<uint32_t>(found->data.size());
        // Without a size pointer the caller learns the type alone; data is null here, as data
        // without a size was refused above.
        if (!size) return ERROR_SUCCESS;
        if (!data) {
            *size = needed;
            return ERROR_SUCCESS;
        }
        // With six bytes stored and *size at 4, *size becomes 6 and nothing is copied, so the
        // caller can retry with a larger buffer.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, found->data.data(), needed);
        *size = needed;
        return ERROR_SUCCESS;
    }

    LSTATUS SetValue(HKEY key, const std::string& name, uint32_t type, const uint8_t* data, uint32_t size) override
    {
        RegistryKeyHandle handle;
        if (!Resolve(key, handle)) return ERROR_INVALID_HANDLE;
        if (handle.machine || !(handle.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        if (!data && size != 0) return ERROR_INVALID_PARAMETER;
        FolderLock lock(handle.folder);
        // The folder may have gone since the key was opened; then nothing is written.
        if (!lock.Held()) return static_cast<LSTATUS>(WinErrorFromErrno(errno));
        // Loaded under the lock, so that values another process has just written are carried over
        // into the new file.
        std::vector<Value> values = Load(handle);
        std::string bytes(reinterpret_cast<const char*>(data), size);
        // An existing value keeps its place and the spelling of its name: setting "PATH" over
        // "Path" changes type and data alone.
        if (Value* existing = Find(values, name)) {
            existing->type = type;
            existing->data = std::move(bytes);
        } else {
            values.push_back(Value{name, type, std::move(bytes)});
        }
        return ReplaceValuesFile(handle.folder, values);
    }

    LSTATUS DeleteValue(HKEY key, const std::string& name) override
    {
        RegistryKeyHandle handle;
        if (!Resolve(key, handle)) return ERROR_INVALID_HANDLE;
        if (handle.machine || !(handle.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        FolderLock lock(handle.folder);
        if (!lock.Held()) return static_cast<LSTATUS>(WinErrorFromErrno(errno));
        std::vector<Value> values = Load(handle);
        Value* found = Find(values, name);
        if (!found) return ERROR_FILE_NOT_FOUND;
        // Find points into the vector, so the distance from its start is the index to erase.
        values.erase(values.begin() + (found - values.data()));
        return ReplaceValuesFile(handle.folder, values);
    }

    LSTATUS CloseKey(HKEY key) override
    {
        if (IsPredefined(key)) return ERROR_SUCCESS;
        std::lock_guard<std::mutex> lock(mutex_);
        // Erasing looks at the pointer's value without following it, so a second close gets an
        // error instead of a second delete.
        if (live_.erase(key) == 0) return ERROR_INVALID_HANDLE;
        delete key;
        return ERROR_SUCCESS;
    }

private:
    // "" for a user without a settings folder.
    std::string Root() const
    {
        // A root given at construction wins; otherwise the settings folder is asked for on each
        // use.
        if (!root_.empty()) return root_;
        const std::string home = NativeConfigHome();
        return home.empty() ? home : home + "/quarvel/registry";
    }

    // A copy of the key behind a handle; false for a handle that is not open,
    // and for the user's keys when the user has nowhere to keep them.
    bool Resolve(HKEY key, RegistryKeyHandle& out)
    {
        if (key == HKEY_CURRENT_USER) {
            const std::string root = Root();
            if (root.empty()) return false;
            out = RegistryKeyHandle{false, "", root + "/HKEY_CURRENT_USER", KEY_ALL_ACCESS};
            return true;
        }
        if (key == HKEY_LOCAL_MACHINE) {
            out = RegistryKeyHandle{true, "", "", KEY_READ};
            return true;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The lookup must come before the dereference, since a closed handle's memory is gone.
        // Copying under the same lock keeps CloseKey on another thread from deleting the handle
        // halfway.
        if (!live_.count(key)) return false;
        out = *key;
        return true;
    }

    // Serves both OpenKey and CreateKey. Below HKEY_CURRENT_USER, "One\Two" gives the path
    // "one\two" and a folder ending in "/HKEY_CURRENT_USER/one/two". An empty subKey gives a
    // second handle to the parent key itself.
    LSTATUS Open(HKEY parent, const std::string& subKey, REGSAM access, HKEY* result, uint32_t* disposition,
                 bool create)
    {
        if (!result) return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        RegistryKeyHandle base;
        if (!Resolve(parent, base)) return ERROR_INVALID_HANDLE;
        if (!subKey.empty() && subKey[0] == '\\') return ERROR_INVALID_PARAMETER;
        RegistryKeyHandle key = base;
        // The new handle has the rights asked for here, not those of its parent.
        key.access = access;
        bool createdAny = false;
        if (key.machine) {
            for (const std::string& part : SplitKeyPath(subKey)) key.path += (key.path.empty() ? "" : "\\") + part;
            // Creating a machine key that exists just opens it; a new one cannot be added.
            if (!MachineKeyExists(key.path)) return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
            if (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        } else {
            // A right on the parent is needed to create below it, not to open.
            if (create && !IsPredefined(parent) && !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
            if (create) {
                // The parent's own folder is made first, with its missing levels. That does not
                // count as a new key: the disposition depends on the components of subKey.
                LSTATUS made = MakeFolder(key.folder, createdAny, true);
                if (made != ERROR_SUCCESS) return made;
            }
            for (const std::string& part : SplitKeyPath(subKey)) {
                key.path += (key.path.empty() ? "" : "\\") + part;
                key.folder += "/" + EncodeComponent(part);
                if (create) {
                    LSTATUS made = MakeFolder(key.folder, createdAny, false);
                    if (made != ERROR_SUCCESS) return made;
                }
            }
            struct stat st {};
            if (::stat(key.folder.c_str(), &st) != 0) return static_cast<LSTATUS>(WinErrorFromErrno(errno));
            // mkdir reports a plain file of that name as existing too, so MakeFolder's success
            // does not prove that a folder is there.
            if (!S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
        }
        if (disposition) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        auto* handle = new RegistryKeyHandle(std::move(key));
        // Taken this late because the file work above touches no shared handle.
        std::lock_guard<std::mutex> lock(mutex_);
        live_.insert(handle);
        *result = handle;
        return ERROR_SUCCESS;
    }

    // Creates one folder (or, for the store's root, every missing level) with
    // owner-only rights; an existing folder is no error.
    static LSTATUS MakeFolder(const std::string& folder, bool& created, bool allLevels)
    {
        // With allLevels, "/a/b" is tried as "/a" and then "/a/b"; starting at 1 skips the empty
        // name before the first slash. Otherwise the loop runs once, for the full path.
        size_t from = allLevels ? 1 : folder.size();
        for (size_t pos = from; pos <= folder.size(); ++pos) {
            if (pos != folder.size() && folder[pos] != '/') continue;
            std::string level = folder.substr(0, pos);
            // Making the folder without looking first lets two processes create the same key at
            // once: the loser gets EEXIST and goes on.
            if (::mkdir(level.c_str(), 0700) == 0) {
                HandToSessionUser(level);
                if (!allLevels) created = true;
            } else if (errno != EEXIST) {
                return static_cast<LSTATUS>(WinErrorFromErrno(errno));
            }
        }
        return ERROR_SUCCESS;
    }

    static std::vector<Value> Load(const RegistryKeyHandle& key)
    {
        std::vector<Value> values;
        if (key.machine) {
            // key.path is already in lower case, so the fact's key has to be lowered to match it.
            for (const MachineFact& fact : GetMachineFacts())
                if (LowerAscii(fact.key) == key.path)
                    values.push_back(Value{fact.value, fact.type, fact.data});
            return values;
        }
        std::string bytes;
        // A key just created has no values file yet and simply has no values.
        if (ReadWholeFile(key.folder + kValuesFile, bytes)) values = ParseValues(bytes);
        return values;
    }

    // The pointer is good until the vector is next changed; null means no such value.
    static Value* Find(std::vector<Value>& values, const std::string& name)
    {
        std::string wanted = LowerAscii(name);
        for (Value& v : values)
            if (LowerAscii(v.name) == wanted) return &v;
        return nullptr;
    }

    static bool MachineKeyExists(const std::string& path)
    {
        if (path.empty()) return true;
        for (const MachineFact& fact : GetMachineFacts()) {
            std::string key = LowerAscii(fact.key);
            // A key also exists when it merely leads to a fact. For the fact key "One\Two", "one"
            // matches through "one\", while "on" does not, because of the added backslash.
            if (key == path || key.compare(0, path.size() + 1, path + "\\") == 0) return true;
        }
        return false;
    }

    std::string root_;
    // Guards live_ and the lifetime of the handles in it; the files rely on FolderLock and the
    // rename instead.
    std::mutex mutex_;
    std::set<HKEY> live_;
};

}  // namespace

// Registries on the same root share its files but not their handles. An empty root means the
// user's settings folder.
std::unique_ptr<Registry> NewFileRegistry(const std::string& nativeRootFolder)
{
    return std::make_unique<FileRegistry>(nativeRootFolder);
}

template <>
Registry& Seam<Registry>::Default()
{
    // Never destroyed: settings may still be written by code that runs at exit.
    static FileRegistry* registry = new FileRegistry("");
    return *registry;
}

}  // namespace platform
