// The window set-up of the scene graph's construction, each case in a process
// of its own (the graph is made once per process): the settings' size checked
// against the display's modes, the largest mode detected, a forced size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../engine/EngineTestSupport.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "engine/Config.h"
#include "engine/SceneGraph.h"
#include "tests/support/FakeDisplay.h"

namespace {

// Builds the scene graph in a child process for each case and judges it by the log the child
// leaves behind. The child names the log after its parent's process id and the parent after its
// own, so both reach the same path with nothing passed between them. BuildGraph puts the modes,
// the settings and the forced size in place before it first asks for the graph, then logs one line
// of facts and exits. The test waits for that exit before it reads the log and compares it with
// the case's row.
std::string LogPathOf(pid_t parent) { return "/tmp/qv_scene_setup_" + std::to_string(parent) + ".txt"; }

// In the child: a scratch folder for the settings file, the log into a file the
// parent reads, the display's modes, then the graph.
[[noreturn]] void BuildGraph(int32_t forcedWidth, int32_t forcedHeight, bool detected)
{
    // Exit handlers and static destructors run in reverse order, so the folder, registered first,
    // outlives the static display and seam below.
    static enginetest::ScratchFolder* folder = new enginetest::ScratchFolder;
    std::atexit([] { delete folder; });
    LogHolder::Lock();
    LogHolder::GetLog().AddTarget(std::make_shared<LogTargetFile>(LogPathOf(getppid()), true));
    LogHolder::Unlock();
    static qvtest::FakeDisplay display;
    display.modes = {{800, 600, 60}, {1280, 1024, 60}};
    static platform::ScopedSeam<platform::Display> seam(display);
    Singleton<Config>::Instance()->resolutionDetected = detected;
    Singleton<Config>::Instance()->windowWidth = detected ? 800 : 1024;
    Singleton<Config>::Instance()->windowHeight = detected ? 600 : 768;
    Singleton<Config>::Instance()->fullscreen = false;
    ForcedScreenWidth = forcedWidth;
    ForcedScreenHeight = forcedHeight;
    SceneGraph& graph = *Singleton<SceneGraph>::Instance();
    LOG_INFO << "facts: " << static_cast<int32_t>(ScreenWidth) << "x" << static_cast<int32_t>(ScreenHeight) << " engine " << graph.GetEngine()->GetWidth() << "x"
             << graph.GetEngine()->GetHeight() << " config " << Singleton<Config>::Instance()->windowWidth << "x"
             << Singleton<Config>::Instance()->windowHeight << " detected "
             << Singleton<Config>::Instance()->resolutionDetected << " started " << graph.IsStarted();
    // The test looks for the graph's destructor line, so the process must end through exit, which
    // runs static destructors; _exit would skip them. Locals are not unwound, which is why the
    // display and the seam are static.
    std::exit(0);
}

std::string ChildLog()
{
    const std::string path = LogPathOf(getpid());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The cases of one run share the parent's id and so this path; a leftover file could pass for
    // the next case's log.
    std::remove(path.c_str());
    return text.str();
}

struct SetupCase {
    const char* name;
    int32_t forcedWidth, forcedHeight;
    bool detected;
    bool invalidWarning;
    bool detecting;
    const char* facts;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class SceneSetupTest : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SceneSetupTest, WindowFollowsTheSettingsModesAndForcedSize)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SetupCase& c = GetParam();
    EXPECT_EXIT(BuildGraph(c.forcedWidth, c.forcedHeight, c.detected), ::testing::ExitedWithCode(0), "");
    const std::string log = ChildLog();
    EXPECT_EQ(c.invalidWarning, log.find("Current screen resolution is invalid: 1024x768") != std::string::npos)
        << log;
    EXPECT_EQ(c.detecting, log.find("Detecting appropriate screen resolution...") != std::string::npos) << log;
    EXPECT_NE(std::string::npos, log.find(c.facts)) << log;
    EXPECT_NE(std::string::npos, log.find("SceneGraph is constructed.")) << log;
    EXPECT_NE(std::string::npos, log.find("SceneGraph::~SceneGraph, node leaks: 0")) << log;
}

// 1024x768 is not among the two modes, so "invalid" expects 1280x1024, the larger one. "forced"
// starts from the same settings and still detects, but without the warning: window and engine are
// 945x500 while the settings hold 1280x1024.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneSetupTest,
    ::testing::Values(
        SetupCase{"invalid", 0, 0, false, true, true,
                  "facts: 1280x1024 engine 1280x1024 config 1280x1024 detected true started true"},
        SetupCase{"valid", 0, 0, true, false, false, "facts: 800x600 engine 800x600 config 800x600 detected true started true"},
        SetupCase{"forced", 945, 500, false, false, true,
                  "facts: 945x500 engine 945x500 config 1280x1024 detected true started true"}));

}  // namespace
