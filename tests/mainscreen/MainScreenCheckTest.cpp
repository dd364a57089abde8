// Which of the agent's statuses count for a phase: those of the phase's
// torrent in the phase's folder, once the agent has taken the phase's check.
// Before its answer the agent still reports the task as it stood, finished
// perhaps on files damaged since, or in a folder of an earlier install.
#include "tests/mainscreen/MainScreenFixture.h"

#include "launcher/AgentClient.h"

namespace mainscreentest {
namespace {

TEST_F(MainScreenTest, OnlyTheCheckedFoldersStatusesAfterTheCheckIsTakenMoveThePhase)
{
    struct Phase {
        const char* name;
        std::string url;
        int32_t check;
        int32_t next;
    };
    const Phase phases[] = {
        {"launcher", MainScreen::LauncherTorrentUrl(), 2, 7},  // 5 decides on no newer version: 7
        {"game", MainScreen::GameTorrentUrl(), 7, 12},          // 10 goes on to 12
        {"data", MainScreen::DataTorrentUrl(), 12, 15},
    };
    struct Case {
        const char* what;
        bool afterTheAnswer;
        bool ownFolder;
        int status;
        int64_t done;  // of 100
        bool moves;
    };
    const Case cases[] = {
        {"finished, before the check is taken", false, true, 2, 100, false},
        {"lacking pieces, before the check is taken", false, true, 1, 40, false},
        {"finished, of another folder", true, false, 2, 100, false},
        {"lacking pieces, of another folder", true, false, 1, 40, false},
        {"finished, of the checked folder", true, true, 2, 100, true},
    };
    ConnectToCheck(false);
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        ASSERT_EQ(State(), phase.check);
        const int downloads = agent_.Count(Agent::kCmdTaskDownload);
        for (const Case& c : cases) {
            if (c.afterTheAnswer) TakeChecks();
            Agent::TaskStatus status = Status(phase.url, c.status, true, c.done, 100);
            if (!c.ownFolder) status.targetpath = FolderOf(phase.url) + "\\old";
            Send(status);
            ASSERT_EQ(State(), c.moves ? phase.next : phase.check) << c.what;
        }
        EXPECT_EQ(agent_.Count(Agent::kCmdTaskDownload), downloads) << "a download was asked for";
    }
}

}  // namespace
}  // namespace mainscreentest
