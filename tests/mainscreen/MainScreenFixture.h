#pragma once
// The main screen's world in one process: the launcher's real data folder on a
// 945 × 500 headless window, the core's clock in the test's hands, the local
// update server on the build's server port (feed, two post pictures, the
// build-success marker, tracking), the real download queue and post manager,
// a scripted agent on the agent's port, and program starts and shutdowns
// recorded instead of done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/Core.h"
#include "core/DownloadManager.h"
#include "core/ServerEndpoints.h"
#include "gui/GUIStyleManager.h"
#include "gui/LocaleManager.h"
#include "gui/PopupScreen.h"
#include "launcher/MainScreen.h"
#include "launcher/PostManager.h"
#include "launcher/StartupValues.h"
#include "launcher/TrackingData.h"
#include "platform/Launch.h"
#include "platform/Paths.h"
#include "tests/screens/ScreenTestSupport.h"
#include "tests/support/LocalUpdateServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedAgent.h"
#include "tests/support/TempDir.h"

namespace mainscreentest {

using qvtest::ScriptedAgent;
using Request = qvtest::AgentRequest;
using screentest::WindowEnvironment;

// The two posts' pictures: plain colours, so that a frame shows which is up.
constexpr uint32_t kPictureA = 0xFFC83232u;
constexpr uint32_t kPictureB = 0xFF3232C8u;

// Program starts, answered with a chosen Windows error (0: started).
class RecordingStarts : public platform::ProgramLauncher {
public:
    uint32_t Start(const platform::LaunchRequest& request) override
    {
        starts.push_back(request);
        return answer;
    }
    std::vector<platform::LaunchRequest> starts;
    uint32_t answer = 0;
};

// What lives as long as the binary: the server, the storage folder, the theme,
// the language and the posts (the post manager loads once per process).
class LauncherWorld {
public:
    // Made by the first test that needs it, after the window's environment.
    static LauncherWorld& Get();
    LauncherWorld();
    qvtest::LocalUpdateServer& Server() { return *server_; }
    const qvtest::TempDir& Www() const { return www_; }
    const std::string& GameFolder() const { return gameFolder_; }

private:
    qvtest::TempDir www_{"qv-www"};
    qvtest::TempDir storage_{"qv-storage"};
    qvtest::TempDir game_{"qv-game"};
    std::string gameFolder_;
    std::unique_ptr<qvtest::LocalUpdateServer> server_;
};

// One main screen per test, created on the window as the fade's midpoint does.
class MainScreenTest : public screentest::WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new main screen on top, as the start-up's fade adds it.
    void OpenScreen(bool firstStart = false);
    // The posts loaded again from this feed, served in place of the world's
    // (empty: the world's own); the world's posts come back when the test ends.
    void LoadFeed(const std::string& feed);
    // Frames of 1 ms each until the condition holds; false after that many.
    bool WaitFor(const std::function<bool()>& condition, int frames = 3000);
    // The agent up and the screen (opened when there is none) past state 0
    // into the launcher's check; the agent took the check unless told not to.
    void ConnectToCheck(bool taken = true);
    // The launcher phase passed without a download, into the game's check (7).
    void IntoGameCheck(bool taken = true);
    // Into the data phase's check (12) and its download (14, two posts shown).
    void IntoDataCheck(bool taken = true);
    void IntoDataDownload(int64_t total = 1000000, int64_t done = 0, int seeds = 1);
    // A status of a torrent in the folder its phase checks it into, as the agent sends it.
    static Agent::TaskStatus Status(const std::string& url, int status, bool uploadMode, int64_t done,
                                    int64_t total, int seeds = 1, int peers = 2);
    // The folder the screen checks the torrent into ("" for another torrent).
    static std::string FolderOf(const std::string& url);
    // The agent takes every check the screen sent (8006 with 0), as it does
    // before it reports on them, then sends the status; both waited for
    // until the screen has seen them.
    void Deliver(const Agent::TaskStatus& status);
    // The status alone, whatever the agent has taken; waited for likewise.
    void Send(const Agent::TaskStatus& status);
    // The agent answers every check the screen sent on its connection, and
    // the answers arrive.
    void TakeChecks();
    // The checks the screen sent on its latest connection, by its log.
    int ChecksSentOnConnection() const;
    // The clock moved by ms, then one frame.
    void Advance(int64_t ms) { Frame({}, ms); }
    int32_t State() const { return screen_ ? screen_->GetState() : -1; }
    std::string Text(const char* key) const { return Singleton<LocaleManager>::Instance()->GetString(key); }
    // The open popup of the screen, or null.
    IntrusivePtr<PopupScreen> Popup() const;
    bool IsButtonShown(int index) const;
    bool IsButtonEnabled(int index) const;
    int64_t Now() const { return screentest::SystemNow(); }
    // Log lines of the test holding the text.
    int Count(const std::string& text) const;

    IntrusivePtr<MainScreen> screen_;
    ScriptedAgent agent_;
    RecordingStarts starts_;
    std::unique_ptr<platform::ScopedSeam<platform::ProgramLauncher>> startSeam_;
    bool feedReplaced_ = false;
    int shutdowns_ = 0;
    int delivered_ = 0;
    std::unique_ptr<qvtest::LogCapture> log_;
};

}  // namespace mainscreentest
