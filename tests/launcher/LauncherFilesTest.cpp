// The launcher's versioned folders, the game folder and where it starts the
// agent from: real folders and markers, the registry on a folder of the test's
// own, the launcher's own path and the program starts replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/CompletionMarker.h"
#include "core/Constants.h"
#include "core/SingleInstanceGuard.h"
#include "launcher/AgentLocation.h"
#include "launcher/GameFolder.h"
#include "launcher/LauncherVersions.h"
#include "launcher/RegistryKey.h"
#include "platform/Launch.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// The launcher's own executable at a path of the test's choosing.
class OwnPath : public platform::ProcessInfo {
public:
    // The path is taken as given and need not exist on disk, so a test can place the launcher in
    // any folder, as "Z:\store\launcher.21\Ashgrove 2.exe" in the version tests.
    explicit OwnPath(std::string exe) : exe_(std::move(exe)) {}
    std::vector<std::string> CommandLineArgs() override { return {exe_}; }
    std::string ExecutablePath() override { return exe_; }
    // Fixed and apart from the folder of exe_, so code that looked beside the working folder
    // instead of beside the executable would give a different answer in these tests.
    std::string WorkingFolder() override { return "Z:\\"; }
    bool SetWorkingFolder(const std::string&) override { return false; }

private:
    std::string exe_;
};

// The registry on a folder of the test's own, counting what is written.
class CountingRegistry : public platform::Registry {
public:
    // The calls are passed on to a registry kept in files under the given folder, so values
    // written by one call can be read back by a later one. The folder must outlive this object.
    explicit CountingRegistry(const std::string& folder) : store_(platform::NewFileRegistry(folder)) {}
    platform::LSTATUS OpenKey(platform::HKEY parent, const std::string& sub, platform::REGSAM access,
                              platform::HKEY* result) override
    {
        return store_->OpenKey(parent, sub, access, result);
    }
    platform::LSTATUS CreateKey(platform::HKEY parent, const std::string& sub, platform::REGSAM access,
                                platform::HKEY* result, uint32_t* disposition) override
    {
        return store_->CreateKey(parent, sub, access, result, disposition);
    }
    platform::LSTATUS QueryValue(platform::HKEY key, const std::string& name, uint32_t* type, uint8_t* data,
                                 uint32_t* size) override
    {
        return store_->QueryValue(key, name, type, data, size);
    }
    platform::LSTATUS SetValue(platform::HKEY key, const std::string& name, uint32_t type, const uint8_t* data,
                               uint32_t size) override
    {
        // Recorded before the store answers, so a write that fails counts too. The string is built
        // with the size given and not up to the first zero, which keeps the terminating zero:
        // storing "ab" under GameDir gives "GameDir=ab" plus one zero byte.
        writes.push_back(name + "=" + std::string(reinterpret_cast<const char*>(data), size));
        return store_->SetValue(key, name, type, data, size);
    }
    platform::LSTATUS DeleteValue(platform::HKEY key, const std::string& name) override
    {
        return store_->DeleteValue(key, name);
    }
    platform::LSTATUS CloseKey(platform::HKEY key) override { return store_->CloseKey(key); }

    Strings writes;  // name=bytes, terminating zero included

private:
    std::unique_ptr<platform::Registry> store_;
};

// Records the programs started, answering with a chosen error.
class RecordingStarts : public platform::ProgramLauncher {
public:
    // The probe tries to take the launcher's guard at the moment of the start, which tells whether
    // the caller had let go of it by then. It lives only until the return, so the guard is free
    // again when the caller wants it back after a failed start.
    uint32_t Start(const platform::LaunchRequest& request) override
    {
        SingleInstanceGuard probe(Constants::kLauncherTitle);
        launcherGuardFreeAtStart.push_back(!probe.IsAlreadyRunning());
        started.push_back(request);
        return answer;
    }
    // 0 stands for a successful start; another value is handed to the caller as the error.
    uint32_t answer = 0;
    std::vector<platform::LaunchRequest> started;
    // One entry for each entry of started, in the same order.
    std::vector<bool> launcherGuardFreeAtStart;
};

// The helpers write through native paths, while the launcher's functions take and return Windows
// paths with backslashes; expected values go through here before they are compared.
std::string Win(const std::string& native) { return platform::FromNative(native); }

// The marker's content is derived from markerName, which may differ from the folder it is put in;
// that is how a test makes a marker that does not fit its folder. The ASSERT inside leaves only
// this helper, so the calling test goes on after a failure.
void WriteMarker(const std::string& root, const std::string& folder, const std::string& markerName)
{
    // Written first because this also creates the folder, which has to be there before the marker
    // can be opened in it.
    qvtest::WriteFile(root + "/" + folder + "/Ashgrove 2.exe", "#!/bin/sh\n");
    File file;
    ASSERT_TRUE(file.Open(Win(root + "/" + folder + "/complete.sign"), File::kWriteNew));
    file << CompletionMarkerContent(markerName);
}

TEST(LauncherVersions, FolderVersion)
{
    // The number is read from the text after the last dot, or from the whole name when there is
    // none, and stops at the first character that is no digit. So "launcher.17.3" gives 3, "17"
    // gives 17 and "launcher.18abc" gives 18. Text without leading digits gives 0.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"launcher.21", 21}, {"Launcher.7", 7}, {"launcher.x", 0},    {"launcher.17.3", 3},
        {"launcher.", 0},     {"17", 17},       {"launcher", 0},      {"launcher.18abc", 18},
        {"", 0},              {"Z:\\s\\launcher.30", 30},
    };
    for (const auto& [name, version] : cases) EXPECT_EQ(GetLauncherFolderVersion(name), version) << name;
}

TEST(LauncherVersions, OwnVersionComesFromTheOwnFolder)
{
    // 16 is the lowest answer: it stands for a launcher outside a versioned folder and also
    // replaces smaller numbers, so launcher.12 gives 16 while launcher.17 gives 17. Only the
    // folder directly holding the executable counts, and its name must be launcher with a number,
    // in either case of the first letter.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"Z:\\store\\launcher.21\\Ashgrove 2.exe", 21},
        {"Z:\\store\\Launcher.30\\Ashgrove 2.exe", 30},
        {"Z:\\store\\launcher.12\\Ashgrove 2.exe", 16},
        {"Z:\\store\\launcher.16\\Ashgrove 2.exe", 16},
        {"Z:\\store\\launcher.17\\Ashgrove 2.exe", 17},
        {"Z:\\games\\Ashgrove 2\\Ashgrove 2.exe", 16},
        {"Z:\\opt\\app.99\\bin\\Ashgrove 2.exe", 16},  // a dot higher up the path
        {"Z:\\opt\\build.99\\Ashgrove 2.exe", 16},     // not a versioned folder
        {"Ashgrove 2.exe", 16},
    };
    for (const auto& [exe, version] : cases) {
        OwnPath own(exe);
        // Declared after the object it refers to, so it is destroyed first and the seam does not
        // outlive the path it points to.
        platform::ScopedSeam<platform::ProcessInfo> seam(own);
        EXPECT_EQ(GetOwnLauncherVersion(), version) << exe;
    }
}

struct FolderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> folders;  // folder, the name its marker was made for ("" none)
    std::string latest;                                        // "" for none
};

TEST(LauncherVersions, NewestCompleteFolder)
{
    // A folder counts when its marker's content matches its own lower-cased name and its version
    // is above 0. In the second case launcher.18 holds content made for launcher.19, so it is
    // passed over and 17 wins. In the tie both names read as 17, and launcher.017 wins although it
    // is created second.
    const std::vector<FolderCase> cases = {
        {"17 complete, 18 without marker", {{"launcher.17", "launcher.17"}, {"launcher.18", ""}}, "launcher.17"},
        {"18's marker made for another folder", {{"launcher.17", "launcher.17"}, {"launcher.18", "launcher.19"}},
         "launcher.17"},
        {"capital L, marker of the lower-cased name", {{"Launcher.20", "launcher.20"}, {"launcher.17", "launcher.17"}},
         "Launcher.20"},
        {"version 0 never counts", {{"launcher.beta", "launcher.beta"}}, ""},
        {"other folders are no versions", {{"update.40", "update.40"}, {"launcher.17", "launcher.17"}}, "launcher.17"},
        {"a tie keeps the first listed", {{"launcher.17", "launcher.17"}, {"launcher.017", "launcher.017"}},
         "launcher.017"},
        {"nothing there", {}, ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir root;
        for (const auto& [folder, markerFor] : c.folders) {
            qvtest::WriteFile(root / (folder + "/Ashgrove 2.exe"), "x");
            // Without a name the folder still gets its executable, so the missing marker alone
            // makes it incomplete.
            if (!markerFor.empty()) WriteMarker(root.path(), folder, markerFor);
        }
        // Its number is above those of all the folders in the table, so it would win in each case
        // if plain files were considered.
        qvtest::WriteFile(root / "launcher.99", "a file, not a folder");
        // The folder's name keeps its spelling on disk: Launcher.20 is returned with its capital
        // although its marker was made for the lower-case name.
        const std::string expected = c.latest.empty() ? "" : Win(root.path()) + "\\" + c.latest;
        EXPECT_EQ(FindLatestLauncherFolder(Win(root.path())), expected);
    }
}

TEST(LauncherVersions, CheckLogsAndComparesVersions)
{
    qvtest::TempDir root;
    WriteMarker(root.path(), "launcher.18", "launcher.18");
    // The folder launcher.17 is not created; the own version comes from the path text alone.
    OwnPath own(Win(root.path()) + "\\launcher.17\\Ashgrove 2.exe");
    platform::ScopedSeam<platform::ProcessInfo> seam(own);
    // Starts after the setup and before the call, so the check's own lines are what it collects.
    qvtest::LogCapture log;
    const LauncherVersionCheck check = CheckLauncherVersions(Win(root.path()));
    EXPECT_TRUE(check.IsNewer());
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "* Checking DCS file: " + Win(root.path()) + "\\launcher.18\\complete.sign"));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "Own version: 17, latest version: 18 at: " + Win(root.path()) +
                                                 "\\launcher.18"));
}

// A launcher whose own folder the newest versioned folder is, under another
// name (a link in its place), is not older than itself: starting that folder's
// launcher would only start this one again, and again.
TEST(LauncherVersions, OwnExecutableInTheNewestFolderIsNoNewerVersion)
{
    struct Case {
        const char* name;
        bool newestIsOwnFolder;
        bool newer;
    };
    const Case cases[] = {
        {"the newest folder is a link to the own folder", true, false},
        {"another launcher in the newest folder", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir root;
        qvtest::WriteFile(root / "installed/Ashgrove 2.exe", "#!/bin/sh\n");
        // Must come before WriteMarker, which would otherwise create launcher.21 as a real folder
        // and leave no room for the link. Through the link the marker then lands in the installed
        // folder.
        if (c.newestIsOwnFolder) std::filesystem::create_directory_symlink(root / "installed", root / "launcher.21");
        WriteMarker(root.path(), "launcher.21", "launcher.21");
        // "installed" is no versioned name, so the own version is 16 in both cases and 21 is the
        // higher number. Comparing numbers alone would call the first case newer too.
        OwnPath own(Win(root / "installed/Ashgrove 2.exe"));
        platform::ScopedSeam<platform::ProcessInfo> seam(own);
        const LauncherVersionCheck check = CheckLauncherVersions(Win(root.path()));
        // The newest folder is reported in both cases; being the own folder changes only the
        // answer of IsNewer.
        EXPECT_EQ(check.latest, 21);
        EXPECT_EQ(check.IsNewer(), c.newer);
    }
}

// The guard is free while the newer launcher starts; a start that fails takes it back.
TEST(LauncherVersions, GuardIsReleasedJustBeforeTheStart)
{
    launchertest::PrivateSession session;
    qvtest::TempDir root;
    WriteMarker(root.path(), "launcher.18", "launcher.18");
    const std::string folder = Win(root.path()) + "\\launcher.18";
    // One start that succeeds and one that fails with error 5.
    for (const uint32_t answer : {0u, 5u}) {
        SCOPED_TRACE(answer);
        RecordingStarts starts;
        starts.answer = answer;
        platform::ScopedSeam<platform::ProgramLauncher> seam(starts);
        // Taken anew in each round. The assertion below holds in the second round only because the
        // guards of the first were released at the end of its scope.
        auto guard = std::make_unique<SingleInstanceGuard>(Constants::kLauncherTitle);
        ASSERT_FALSE(guard->IsAlreadyRunning());

        // The guard is passed by reference because the call changes it: it is empty after a
        // successful start and held again after a failed one.
        EXPECT_EQ(StartLauncherVersion(folder, guard), answer == 0);
        ASSERT_EQ(starts.started.size(), 1u);
        EXPECT_EQ(starts.started[0].program, root / "launcher.18/Ashgrove 2.exe");
        EXPECT_TRUE(starts.started[0].shown);
        EXPECT_FALSE(starts.started[0].elevated);
        // Free during the start in both rounds, so a failed start must have taken the guard back
        // afterwards.
        EXPECT_EQ(starts.launcherGuardFreeAtStart, std::vector<bool>{true});
        EXPECT_EQ(guard != nullptr, answer != 0);
        // A second guard shows the real state and not just the pointer: after answer 0 it finds
        // nobody holding the title, after 5 it finds the one taken back.
        SingleInstanceGuard other(Constants::kLauncherTitle);
        EXPECT_EQ(other.IsAlreadyRunning(), answer != 0);
    }
}

// Each case on a registry and folders of its own.
class GameFolderWorld {
public:
    // Members are initialised in the order they are declared: the registry needs the path of
    // config_, and the seam needs the registry. Reordering them would use a member before it
    // exists.
    GameFolderWorld() : registry(config_.path()), registrySeam_(registry) {}

    // A folder holding game\core.exe, or not.
    std::string Folder(const std::string& name, bool withGame)
    {
        // Either file brings the folder into being, so a folder without the game is still a real
        // folder.
        qvtest::WriteFile(files_ / (name + (withGame ? "/game/core.exe" : "/readme.txt")), "x");
        return Win(files_ / name);
    }
    // This write goes through the replaced registry and is counted in writes like the launcher's
    // own, so a test that counts has to clear the list afterwards.
    static void SetString(const std::string& path, const std::string& name, const std::string& value)
    {
        RegistryKey key = RegistryKey::OpenOrCreate(path);
        ASSERT_TRUE(key.WriteString(name, value));
    }
    // The result of the read is not checked; value starts out empty for the case where nothing is
    // stored.
    static std::string GameDir()
    {
        std::string value;
        RegistryKey::OpenForReading(kKey).ReadString("GameDir", value);
        return value;
    }

    static constexpr const char* kKey = "Software\\Quarvel\\Ashgrove 2";
    qvtest::TempDir config_;
    qvtest::TempDir files_;
    CountingRegistry registry;

private:
    // Last member, so it is destroyed before the registry it refers to.
    platform::ScopedSeam<platform::Registry> registrySeam_;
};

struct GameFolderCase {
    const char* name;
    int installDir;        // -1 no value; 0 a folder without the game; 1 with it
    bool ownHoldsGame;     // the launcher's own folder
    int gameDir;           // as installDir
    const char* found;     // "install", "own", "remembered" or "" for none
    const char* fromLine;  // the last source logged as "resolved folder from ..."
};

TEST(GameFolder, CandidatesInTurn)
{
    // The order tried is InstallDir, the launcher's own folder, then GameDir, and the first folder
    // holding the game wins. With 0, false, 1 the first two exist without the game and the
    // remembered one is returned. With -1, false, -1 neither registry value exists, so "launch
    // dir" is the last source logged.
    const std::vector<GameFolderCase> cases = {
        {"InstallDir holds the game", 1, true, 1, "install", "InstallDir key"},
        {"InstallDir without the game: own folder", 0, true, 1, "own", "launch dir"},
        {"no InstallDir: own folder", -1, true, -1, "own", "launch dir"},
        {"neither: GameDir", 0, false, 1, "remembered", "GameDir key"},
        {"nothing holds the game", 0, false, 0, "", "GameDir key"},
        {"nothing at all", -1, false, -1, "", "launch dir"},
    };
    for (const GameFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolderWorld world;
        // All three folders are created in each case; -1 only leaves out the registry entry that
        // would point to one.
        const std::string install = world.Folder("install", c.installDir == 1);
        const std::string own = world.Folder("own", c.ownHoldsGame);
        const std::string remembered = world.Folder("remembered", c.gameDir == 1);
        // InstallDir is a key of its own whose unnamed value holds the folder, while GameDir is a
        // named value in the key above it.
        if (c.installDir >= 0) world.SetString(std::string(GameFolderWorld::kKey) + "\\InstallDir", "", install);
        if (c.gameDir >= 0) world.SetString(GameFolderWorld::kKey, "GameDir", remembered);
        // Read before the call, to tell a changed GameDir from one left alone.
        const std::string before = world.GameDir();
        OwnPath self(own + "\\Ashgrove 2.exe");
        platform::ScopedSeam<platform::ProcessInfo> seam(self);

        qvtest::LogCapture log;
        const std::string result = Tools::GetGameFolder("Ashgrove 2", "game\\core.exe");
        const std::string found = c.found;
        const std::string expected = found == "install" ? install
                                     : found == "own"   ? own
                                     : found == "remembered" ? remembered
                                                             : "";
        EXPECT_EQ(result, expected);
        const Strings infos = log.TextsAt(LOG_LEVEL_INFO);
        // Several sources can be logged in one call; the last line shows how far the search went.
        // If none is logged this stays empty and the comparison below fails.
        std::string lastSource;
        for (const std::string& line : infos)
            if (line.rfind("Tools::GetGameFolder: resolved folder from ", 0) == 0) lastSource = line;
        EXPECT_EQ(lastSource.rfind(std::string("Tools::GetGameFolder: resolved folder from ") + c.fromLine, 0), 0u)
            << lastSource;
        // A failed search keeps the old value: in "nothing holds the game" GameDir still names the
        // remembered folder, although the game is not in it.
        EXPECT_EQ(world.GameDir(), expected.empty() ? before : expected);
        // The line is expected only when the stored value changes. In "neither: GameDir" the
        // folder found is the one already stored, so there is none.
        EXPECT_EQ(log.Contains(LOG_LEVEL_INFO,
                               "Tools::GetGameFolder: Game Folder resolved and stored to registry: " + expected),
                  !expected.empty() && expected != before);
    }
}

// A folder found through GameDir is not written again; one found through
// InstallDir or the own folder writes GameDir on every start.
TEST(GameFolder, WhenGameDirIsWritten)
{
    GameFolderWorld world;
    const std::string install = world.Folder("install", true);
    const std::string own = world.Folder("own", true);
    const std::string elsewhere = world.Folder("elsewhere", false);
    // Built with a count because a literal "\0" would append nothing. The registry records the
    // terminating zero as part of the value.
    const std::string game = own + std::string(1, '\0');

    {
        OwnPath self(own + "\\Ashgrove 2.exe");
        platform::ScopedSeam<platform::ProcessInfo> seam(self);
        EXPECT_EQ(Tools::GetGameFolder("Ashgrove 2", "game\\core.exe"), own);
        EXPECT_EQ(Tools::GetGameFolder("Ashgrove 2", "game\\core.exe"), own);
        // The second call writes the same value again, without comparing it with what is stored.
        EXPECT_EQ(world.registry.writes, (Strings{"GameDir=" + game, "GameDir=" + game}));
    }
    {
        // Started from elsewhere: the remembered folder, already stored.
        OwnPath self(elsewhere + "\\Ashgrove 2.exe");
        platform::ScopedSeam<platform::ProcessInfo> seam(self);
        // Drops the two writes above, so that an empty list proves this call made none.
        world.registry.writes.clear();
        EXPECT_EQ(Tools::GetGameFolder("Ashgrove 2", "game\\core.exe"), own);
        EXPECT_TRUE(world.registry.writes.empty());

        world.SetString(std::string(GameFolderWorld::kKey) + "\\InstallDir", "", install);
        // Has to follow SetString, whose own write would otherwise make the count below 3.
        world.registry.writes.clear();
        EXPECT_EQ(Tools::GetGameFolder("Ashgrove 2", "game\\core.exe"), install);
        EXPECT_EQ(Tools::GetGameFolder("Ashgrove 2", "game\\core.exe"), install);
        EXPECT_EQ(world.registry.writes.size(), 2u);
    }
}

TEST(GameFiles, Exist)
{
    qvtest::TempDir root;
    qvtest::WriteFile(root / "game/core.exe", "x");
    EXPECT_TRUE(GameFileExists(Win(root.path()), "game\\core.exe"));
    EXPECT_TRUE(GameFileExists(Win(root.path()), "game"));  // any kind of entry
    EXPECT_FALSE(GameFileExists(Win(root.path()), "game\\other.exe"));
    // An empty folder is what GetGameFolder returns when it finds nothing; it gives false here
    // instead of a lookup of the bare name.
    EXPECT_FALSE(GameFileExists("", "game\\core.exe"));
}

// The agent beside the launcher is its own folder's, wherever the working folder is.
TEST(AgentLocation, BesideTheLauncherFirstThenTheInstalledCopy)
{
    launchertest::PrivateSession session;
    qvtest::TempDir root;
    qvtest::WriteFile(root / "install/Quarvel Update Agent.exe", "x");
    OwnPath self(Win(root / "install") + "\\Ashgrove 2.exe");
    platform::ScopedSeam<platform::ProcessInfo> seam(self);
    EXPECT_EQ(GetAgentBesideLauncher(), Win(root / "install") + "\\Quarvel Update Agent.exe");

    RecordingStarts starts;
    platform::ScopedSeam<platform::ProgramLauncher> startSeam(starts);
    // Runs before the agent's guard is taken further down; with that guard held nothing would be
    // started and the count below would be 0.
    EXPECT_TRUE(StartAgentForLauncher());
    ASSERT_EQ(starts.started.size(), 1u);
    EXPECT_EQ(starts.started[0].program, root / "install/Quarvel Update Agent.exe");
    // The agent starts without being shown, unlike a newer launcher.
    EXPECT_FALSE(starts.started[0].shown);

    // An agent holding its guard is not started again.
    SingleInstanceGuard agent(Constants::kAgentTitle);
    qvtest::LogCapture log;
    // True although nothing is started: the result says that an agent is running, not that this
    // call started one. The count therefore stays at 1.
    EXPECT_TRUE(StartAgentForLauncher());
    EXPECT_EQ(starts.started.size(), 1u);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "* Agent already launched"));
}

}  // namespace
