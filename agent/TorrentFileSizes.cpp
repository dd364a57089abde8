/*
 * Compares files on disk with their listed sizes and cuts back those that are longer. The write
 * check covers the whole list before a file is opened; then each file is measured through a read
 * handle, and one that is too long is reopened for writing, cut and measured again. A file that
 * doesn't fit doesn't end the loop, so the rest are still handled. No handle outlives the helper
 * that opened it.
 */
#include "agent/TorrentFileSizes.h"

#include "agent/ElevatedWrites.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WinError.h"

namespace {

// The file's size, or -1 with the error.
int64_t SizeBelow(const std::string& root, const std::string& relative, uint32_t& error)
{
    const platform::FileOpenResult file =
        platform::Files().OpenBelow(root, relative, platform::kGenericRead, platform::kOpenExisting);
    error = file.error;
    if (error != platform::kErrorSuccess) return -1;
    const platform::FilePositionResult size = platform::Files().GetSize(file.handle);
    platform::Files().Close(file.handle);
    error = size.error;
    return error == platform::kErrorSuccess ? size.value : -1;
}

// Gives the first error met. The handle is closed even when a step fails, and the result of the
// close counts only if all before it succeeded.
uint32_t CutBelow(const std::string& root, const std::string& relative, int64_t size)
{
    platform::FileSystem& files = platform::Files();
    const platform::FileOpenResult file =
        files.OpenBelow(root, relative, platform::kGenericWrite, platform::kOpenExisting);
    if (file.error != platform::kErrorSuccess) return file.error;
    // The end is set at the current position, so the seek must come first; if it fails, the file
    // keeps its length.
    uint32_t error = files.Seek(file.handle, size, platform::kFileBegin).error;
    if (error == platform::kErrorSuccess) error = files.SetEndOfFile(file.handle);
    if (error == platform::kErrorSuccess) error = files.Flush(file.handle);
    const uint32_t closed = files.Close(file.handle);
    return error != platform::kErrorSuccess ? error : closed;
}

}  // namespace

bool FitToTorrentSizes(const char* context, const platform::TargetFolder& target,
                       const std::vector<TorrentFileSize>& files, FileFault* fault)
{
    // Keeps the first fault only: once an error is stored, later ones are dropped. A fault passed
    // in with an error already set is therefore left unchanged.
    const auto note = [fault](const std::string& path, uint32_t error) {
        if (fault && fault->error == platform::kErrorSuccess) *fault = {path, error};
    };
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const TorrentFileSize& file : files) paths.push_back(file.path);
    if (ElevatedWriteRefusal(context, target, paths)) return false;
    const std::string savePath = target.Below();

    bool fit = true;
    const std::string where = platform::FromNative(target.Path());
    for (const TorrentFileSize& file : files) {
        uint32_t error = platform::kErrorSuccess;
        const int64_t size = SizeBelow(savePath, file.path, error);
        // A failed measurement gives -1, so a missing file listed with 0 bytes doesn't match here
        // and goes to the short branch.
        if (size == file.size) continue;
        const std::string path = JoinPath(where, file.path);
        if (size < file.size) {
            // Missing or short: the check finds what it lacks. Only a file that
            // is there and cannot be read is worth a line.
            if (size < 0 && error != platform::kErrorFileNotFound && error != platform::kErrorPathNotFound)
                LOG_WARNING << context << ": " << LoggedText(path, kLoggedPathBound) << " not read, error " << error;
            // A short file was read without error, so it needs a code of its own: success would
            // look like no fault.
            note(file.path, size < 0 ? error : uint32_t{platform::kErrorInvalidData});
            fit = false;
        } else {
            error = CutBelow(savePath, file.path, file.size);
            if (error == platform::kErrorSuccess) {
                LOG_INFO << context << ": " << LoggedText(path, kLoggedPathBound) << " cut from " << size << " to "
                         << file.size << " bytes";
            } else {
                LOG_WARNING << context << ": " << LoggedText(path, kLoggedPathBound) << " not cut from " << size
                            << " to " << file.size << " bytes, error " << error;
            }
            // Measures again through a new handle, which also overwrites error. With 130 bytes cut
            // to a listed 100, reading 100 keeps success; another size becomes kErrorInvalidData,
            // and a failed read keeps its own code.
            if (error == platform::kErrorSuccess && SizeBelow(savePath, file.path, error) != file.size)
                error = error != platform::kErrorSuccess ? error : uint32_t{platform::kErrorInvalidData};
            if (error != platform::kErrorSuccess) note(file.path, error);
            fit = fit && error == platform::kErrorSuccess;
        }
    }
    return fit;
}
