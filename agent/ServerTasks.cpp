// The command server's part in the saved task list and the completion markers.
#include <vector>

#include "agent/AgentFlags.h"
#include "agent/CompletionMarkers.h"
#include "agent/ElevatedWrites.h"
#include "agent/SavedTask.h"
#include "agent/Server.h"
#include "agent/TorrentFileSizes.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/Singleton.h"
#include "platform/FileSystem.h"

namespace {

std::string TaskListPath() { return Singleton<Core>::Instance()->storagePath + Constants::kTaskListFileName; }

// While the saved list is being re-added its file stays as it was: a kill in
// the middle must not leave a list holding only the entries re-added so far.
bool g_loadingItems = false;

void SaveTaskList()
{
    LOG_INFO << "Server::save_items" << " ...";
    std::vector<SavedTask> tasks;
    if (TorrentManager::IsAlive()) {
        for (const TorrentManager::ItemPtr& item : Singleton<TorrentManager>::Instance()->GetItems())
            tasks.emplace_back(item->url, item->targetPath, item->id, item->IsDownloadEnabled());
    }
    // Written beside the old list and renamed over it: an agent stopped while
    // writing keeps the previous list rather than half of the new one.
    if (!TaskListFile::Write(TaskListPath(), tasks)) LOG_ERROR << "Server::save_items: unable to write " << TaskListPath();
}

}  // namespace

void Server::OnItemChanged(TorrentManager::ItemPtr item)
{
    if (!item) return;
    const std::vector<std::string> files = item->GetFilePaths();
    // Elevated, the marker step hands the files to the session user: checked
    // and written in the folder the session writes into.
    if (ElevatedWriteRefusal("Server::OnItemChanged", *item->folder, files)) return;
    // The marker vouches for every byte: each file holds the torrent's bytes
    // and nothing after them.
    if (!FitToTorrentSizes("Server::OnItemChanged", *item->folder, item->GetFileSizes())) {
        LOG_ERROR << "* DCS file not created: the files of " << LoggedText(item->GetName(), kLoggedNameBound)
                  << " do not have the torrent's sizes";
        return;
    }
    CreateDCSFile(*item->folder, item->GetName(), files);
}

// Every change of the list or of a download switch is saved at once, so a
// killed agent (or a power cut) still finds its downloads at the next start.
void Server::save_items()
{
    if (!g_loadingItems) SaveTaskList();
}

void Server::load_items()
{
    const std::string path = TaskListPath();
    uint32_t error = 0;
    if (platform::Files().GetAttributes(path, &error) == platform::kInvalidFileAttributes) return;  // nothing saved
    std::vector<SavedTask> tasks;
    TaskListFile::ReadResult result = TaskListFile::Read(path, tasks);
    if (result == TaskListFile::ReadResult::kMissing) return;
    bool downloadWanted = false;
    if (result == TaskListFile::ReadResult::kRead) {
        LOG_INFO << "Server::load_items" << " ...";
        for (const SavedTask& task : tasks) downloadWanted = downloadWanted || task.download_enabled;
    } else {
        tasks.clear();
    }
    if (downloadWanted && !AgentFlags::isAdmin && AgentFlags::canElevate) {
        LOG_INFO << "Server::load_items" << ": download required, so need to relaunch as admin...";
        AgentFlags::relaunchRequested = true;
        return;  // the list stays for the elevated agent
    }
    // The file stays until the list re-added from it replaces it.
    g_loadingItems = true;
    TorrentManager* manager = Singleton<TorrentManager>::Instance();
    manager->RemoveAll();
    for (const SavedTask& task : tasks) {
        // An agent without rights took any URL, then restarted elevated for
        // its download: the elevated one takes only the update server's.
        if (AgentFlags::isAdmin && !IsUpdateServerUrl(task.url)) {
            LOG_WARNING << "Server::load_items: not a torrent of the update server: "
                        << LoggedText(task.url, kLoggedUrlBound);
            continue;
        }
        TorrentManager::ItemPtr item = manager->add(task.url, task.targetpath, task.id);
        if (item) EnableItemDownload(item, task.download_enabled);
    }
    g_loadingItems = false;
    SaveTaskList();
}
