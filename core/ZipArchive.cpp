/*
 * Packs queued files into a new zip through minizip, and looks up an entry in an existing one.
 * AddFile only records paths; ZipIt later opens the sources one by one, in the map's order of
 * lower-cased paths, and streams each through one shared buffer into its entry. In both directions
 * the archive is opened here as a descriptor and passed to minizip through a replaced open hook,
 * so the descriptor's owner changes during the open call.
 */
#include "core/ZipArchive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/Log.h"
#include "core/TextUtils.h"
#include "platform/CrashHandler.h"
#include "platform/Paths.h"
#include "platform/SessionUser.h"

namespace {

constexpr size_t kCopyBufferSize = 65535;

// The entry's date: the source's modification time in local time.
zip_fileinfo EntryInfo(FILE* source)
{
    // Returned as zeros when the time cannot be read; the file is still packed.
    zip_fileinfo info{};
    struct stat st {};
    if (::fstat(::fileno(source), &st) != 0) return info;
    std::tm local{};
    time_t modified = st.st_mtime;
    if (!::localtime_r(&modified, &local)) return info;
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // The C library counts years from 1900 while minizip takes the full year: 124 becomes 2024.
    // Months start at 0 on both sides and need no shift.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

std::string FileNamePart(const std::string& path)
{
    // Only a backslash separates here: "logs\a.txt" gives "a.txt", while "logs/a.txt" comes back
    // whole.
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// minizip opens its file by name, which would follow a link put there; these
// hooks hand it a descriptor opened here instead, through stdio as minizip's
// own functions expect.
struct OpenedFile {
    // Owned by this struct while it is 0 or more; -1 once stdio has taken it or it has been
    // closed.
    int fd;
    const char* mode;
};

// Ignores the name and mode minizip passes and wraps the waiting descriptor. It works once: a
// second call finds -1 and reports a failed open.
voidpf ZCALLBACK OpenDescriptor(voidpf opaque, const void*, int)
{
    auto* opened = static_cast<OpenedFile*>(opaque);
    if (opened->fd < 0) return nullptr;
    FILE* file = ::fdopen(opened->fd, opened->mode);
    if (!file) ::close(opened->fd);
    opened->fd = -1;  // stdio's now, or closed
    return file;
}

zlib_filefunc64_def FunctionsOn(OpenedFile& opened)
{
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    // Only the open hook is replaced. Reading, writing, seeking and closing stay minizip's stdio
    // functions, which work on the FILE* the hook returns, so closing the archive also closes the
    // descriptor.
    functions.zopen64_file = OpenDescriptor;
    functions.opaque = &opened;
    return functions;
}

void CloseUnused(OpenedFile& opened)
{
    // Covers an open that ended before minizip reached the hook. After the hook has run the
    // descriptor is -1 and nothing is closed twice.
    if (opened.fd >= 0) ::close(opened.fd);
    opened.fd = -1;
}

// A file to pack, opened following no link.
FILE* OpenSource(const std::string& native)
{
    const int fd = platform::OpenCrashFileForReading(native.c_str());
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    // A failed fdopen does not take the descriptor, so it is still ours to close.
    if (!file) ::close(fd);
    return file;
}

}  // namespace

ZipArchive::ZipArchive(const std::string& archivePath)
    // The ANSI code page is UTF-8 here, so the path is UTF-8 as it stands.
    : archivePath_(archivePath)
{
}

bool ZipArchive::AddFile(const std::string& source, const std::string& nameInArchive)
{
    if (source.empty()) return false;
    // The lower-cased path serves for duplicates and order only; the original spelling is kept in
    // the value for opening the file and naming the entry.
    std::string key = ToLower(source);
    if (files_.count(key)) return false;
    files_[key] = {source, nameInArchive};
    return true;
}

bool ZipArchive::ZipIt()
{
    if (files_.empty()) return false;
    const platform::NativePath resolved = platform::ResolveNative(archivePath_);
    if (resolved.error) {
        LOG_ERROR << "ZipArchive::ZipIt" << ": unable to create: " << archivePath_;
        return false;
    }
    const std::string& native = resolved.path;
    // The archive carries a dump of the process's memory: it is made new,
    // owner-only and following no link, and handed to minizip open. Like every
    // file the programs make, it belongs to the session user.
    OpenedFile opened{platform::RecreateCrashFile(native.c_str()), "wb"};
    if (opened.fd < 0) return false;
    platform::HandOpenFileToSessionUser(opened.fd);
    zlib_filefunc64_def functions = FunctionsOn(opened);
    zipFile archive = zipOpen2_64(native.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!archive) {
        // The file was already created by now, so a failed open closes the descriptor if it is
        // still held and removes the empty file.
        CloseUnused(opened);
        ::unlink(native.c_str());
        return false;
    }
    std::vector<char> buffer(kCopyBufferSize);
    bool lastAdded = false;
    for (const auto& entry : files_) {
        const std::string& source = entry.second.first;
        std::string name = entry.second.second.empty() ? FileNamePart(source) : entry.second.second;
        // Reset for each entry, so the result speaks of the last one alone: with a, b and c
        // queued, a failure of a still gives true if c goes in, and a failure of c gives false.
        lastAdded = false;
        const platform::NativePath sourcePath = platform::ResolveNative(source);
        FILE* file = sourcePath.error ? nullptr : OpenSource(sourcePath.path);
        if (!file) {
            LOG_ERROR << "ZipArchive::ZipIt" << ": fopen failed for: " << source;
            continue;
        }
        zip_fileinfo info = EntryInfo(file);
        // Deflated at level 9. The negative window size asks for raw deflate data, since a zip
        // entry carries no zlib header; the null before the final 0 means no password.
        if (zipOpenNewFileInZip3(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                 -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0) != ZIP_OK) {
            LOG_ERROR << "ZipArchive::ZipIt" << ": zipOpenNewFileInZip failed for: " << source;
            std::fclose(file);
            continue;
        }
        bool written = true;
        for (;;) {
            size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
            if (got == 0) break;
            if (zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
                LOG_ERROR << "ZipArchive::ZipIt" << ": zipWriteInFileInZip failed for: " << source;
                written = false;
                break;
            }
        }
        // Reached after a failed write as well: the entry is ended and the source closed before
        // the loop moves on to the next file.
        zipCloseFileInZip(archive);
        std::fclose(file);
        lastAdded = written;
    }
    // Writes the central directory, by which readers find the entries, and closes the file.
    zipClose(archive, nullptr);
    return lastAdded;
}

bool ZipArchive::Holds(const std::string& archivePath, const std::string& entryName)
{
    const std::string native = platform::ToNative(archivePath);
    OpenedFile opened{platform::OpenCrashFileForReading(native.c_str()), "rb"};
    if (opened.fd < 0) return false;
    zlib_filefunc64_def functions = FunctionsOn(opened);
    unzFile archive = unzOpen2_64(native.c_str(), &functions);
    // Does nothing if the hook took the descriptor; otherwise closes it, whether or not the open
    // succeeded.
    CloseUnused(opened);
    if (!archive) return false;
    // The 1 makes minizip compare names with case, unlike the queue's own comparison.
    const bool found = unzLocateFile(archive, entryName.c_str(), 1) == UNZ_OK;
    unzClose(archive);
    return found;
}
