/*
 * Searches the captured log lines and drives the Core singleton's task list on the calling thread.
 */
#include "tests/torrent/TorrentTestSupport.h"

#include <chrono>
#include <thread>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"

namespace qvtorrent {

bool HasLogLineStartingWith(const std::string& prefix)
{
    for (const std::string& line : LogLines())
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

bool RunLoopUntil(const std::function<bool()>& done, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    TaskList& tasks = Singleton<Core>::Instance()->GetTaskList();
    while (!done()) {
        // Checked between passes only, so a slow Run() can overshoot the limit, and a done() that
        // already holds wins over an expired one.
        if (std::chrono::steady_clock::now() > until) return false;
        tasks.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace qvtorrent
