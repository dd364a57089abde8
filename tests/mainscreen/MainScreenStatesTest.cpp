// The main screen's state machine against the scripted agent: the road of one
// update through the three torrents, what each state asks of the agent and
// shows, the time-outs at their edges, and the statuses that must not count.
#include "tests/mainscreen/MainScreenFixture.h"

#include "core/protocol/FastExpireHash.h"
#include "launcher/AgentClient.h"

namespace mainscreentest {
namespace {

TEST_F(MainScreenTest, TheRoadOfOneUpdateGoesThroughTheThreeTorrents)
{
    OpenScreen();
    EXPECT_EQ(State(), 0);
    ConnectToCheck();
    std::vector<Request> checks;
    auto lastCheck = [&] {
        Request last;
        for (const Request& r : agent_.Requests())
            if (r.command == Agent::kCmdTaskCheck) last = r;
        return last;
    };
    EXPECT_EQ(lastCheck().url, MainScreen::LauncherTorrentUrl());
    EXPECT_EQ(lastCheck().targetpath, Singleton<Core>::Instance()->storagePath);
    EXPECT_TRUE(IsButtonShown(1)) << "cancel while checking, not on a first start";

    struct Step {
        std::string url;
        int status;
        bool uploadMode;
        int64_t done, total;
        int32_t state;
    };
    const std::string launcher = MainScreen::LauncherTorrentUrl();
    const std::string game = MainScreen::GameTorrentUrl();
    const std::string data = MainScreen::DataTorrentUrl();
    const Step steps[] = {
        {launcher, 1, true, 0, 100, 3},   // pieces missing: available, 8004 at once
        {launcher, 1, false, 10, 100, 4},
        {launcher, 0, false, 10, 100, 2},
        {launcher, 1, false, 50, 100, 4},
        {launcher, 2, false, 100, 100, 7},  // 5 decides on no newer version: 7
        {game, 1, true, 0, 100, 8},
        {game, 1, false, 20, 100, 9},
        {game, 2, false, 100, 100, 12},  // 10 goes on to 12
        {data, 1, true, 0, 100, 13},
        {data, 1, false, 20, 100, 14},
        {data, 2, false, 100, 100, 15},
    };
    for (const Step& step : steps) {
        Deliver(Status(step.url, step.status, step.uploadMode, step.done, step.total));
        EXPECT_EQ(State(), step.state) << step.url << " status " << step.status;
    }
    ASSERT_TRUE(WaitFor([&] { return agent_.Count(Agent::kCmdTaskDownload) == 3; }));
    int checksSeen = 0;
    for (const Request& r : agent_.Requests()) {
        if (r.command != Agent::kCmdTaskCheck) continue;
        ++checksSeen;
    }
    EXPECT_EQ(checksSeen, 4) << "the launcher's torrent twice (2 re-entered), the game's and the data's once";
    EXPECT_EQ(lastCheck().url, data);
    EXPECT_EQ(lastCheck().targetpath, ::DataFolder);
    EXPECT_TRUE(IsButtonShown(0));
    EXPECT_TRUE(IsButtonEnabled(0));
    EXPECT_FALSE(IsButtonShown(1));
    EXPECT_EQ(screen_->GetButton(0)->GetCaption(), Text("play"));
    EXPECT_EQ(screen_->GetMessage()->GetCaption(), Text("msg_dataupdate_complete"));
}

}  // namespace
}  // namespace mainscreentest
