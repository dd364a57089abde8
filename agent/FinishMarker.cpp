#include "agent/FinishMarker.h"

#include <string>
#include <vector>

#include "agent/CompletionMarkers.h"
#include "agent/ElevatedWrites.h"
#include "agent/FileFault.h"
#include "agent/TorrentFileSizes.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WinError.h"

namespace {

// A folder standing where the torrent has a file is refused as "not a file":
// the client is told what stands there.
void NameAFolderInPlace(const std::string& savePath, FileFault& fault)
{
    if (fault.error != platform::kErrorAccessDenied) return;
    uint32_t error = platform::kErrorSuccess;
    const uint32_t attributes = platform::Files().GetAttributesBelow(savePath, fault.path, &error);
    if (attributes != platform::kInvalidFileAttributes && (attributes & platform::kAttributeDirectory))
        fault.error = platform::kErrorDirectory;
}

}  // namespace

bool MarkFinish(const char* context, const TorrentManager::ItemPtr& item)
{
    if (!item) return false;
    const std::vector<std::string> files = item->GetFilePaths();
    // Elevated, the step hands the files to the session user: checked and
    // written in the folder the session writes into. Nothing is done there
    // on a refusal, an older marker's removal included.
    if (const lt::error_code refused = ElevatedWriteRefusal(context, *item->folder, files)) {
        item->StopOnError(refused.message() + ": " + platform::FromNative(item->savePath));
        return false;
    }
    FileFault fault;
    if (FitToTorrentSizes(context, *item->folder, item->GetFileSizes(), &fault) &&
        CreateDCSFile(*item->folder, item->GetName(), files, &fault)) {
        item->finishAnnounced = true;
        return true;
    }
    std::string text;
    if (fault.error == platform::kErrorSuccess) {
        text = platform::FileErrorText(platform::kErrorAccessDenied) + ": " + platform::FromNative(item->savePath);
    } else {
        NameAFolderInPlace(item->folder->Below(), fault);
        text = FileFaultLine(fault, item->savePath);
    }
    LOG_ERROR << "* DCS file not created: the files of " << LoggedText(item->GetName(), kLoggedNameBound)
              << " are not the torrent's: " << LoggedText(text, kLoggedMessageBound);
    RemoveDCSFile(*item->folder, item->GetName());
    item->StopOnError(text);
    return false;
}
