// The debug overlay on screen: with the settings' "debuginfo" on, the scene
// graph shows its statistics in the language's first font, dark on a light box
// at the window's top-left corner, one overlay every interval. The font's
// glyph cells are 8 × 10, ink in their left half and clear in their right, so
// the box shows between the strokes: 0xDD of white over the black clear is 221.
// The box's colour tints the text under it (its alpha 0xDD), so a stroke is
// black at 221/255 over the box: 221 × 34 / 255 = 29.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Core.h"
#include "engine/Config.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "gui/GUIManager.h"
#include "gui/LocaleManager.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FakePerformanceClock.h"
#include "tests/support/PixelProbes.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

using qvtest::ExpectProbes;
using qvtest::kBlack;

const qvtest::Rgb kBox{221, 221, 221};
const qvtest::Rgb kStroke{29, 29, 29};

class OverlayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        clock_ = new qvtest::ScopedFakePerformanceClock;
        folder_ = new enginetest::ScratchFolder;
        ForcedScreenWidth = kWidth;
        ForcedScreenHeight = kHeight;
        started_ = Singleton<SceneGraph>::Instance()->IsStarted();
        // Ink in columns 0 to 3, clear in 4 to 7.
        std::vector<uint32_t> cell(8 * 10, 0x00FFFFFFu);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 4; ++x) cell[y * 8 + x] = 0xFFFFFFFFu;
        enginetest::WritePng(folder_->DataFile("halfcell.png"), 8, 10, cell);
        std::string xml = "<font height=\"10\"><texture>/halfcell.png</texture>";
        for (int id = 32; id < 127; ++id)
            xml += "<character id=\"" + std::to_string(id) + "\" width=\"8\" height=\"10\"/>";
        std::ofstream(folder_->DataFile("halfcells.xml")) << xml << "</font>";
        std::ofstream(folder_->DataFile("language/english-1252.xml"))
            << "<hierarchy><font1>/halfcells.xml</font1></hierarchy>";
        // The GUI's managers, as the launcher has them: the language gives the
        // scene graph its font.
        Singleton<GUIManager>::Instance();
        Singleton<LocaleManager>::Instance();
    }
    void TearDown() override
    {
        delete folder_;
        delete clock_;
    }
    static bool Started() { return started_; }
    static qvtest::FakePerformanceClock& Clock() { return clock_->clock; }

private:
    static inline qvtest::ScopedFakePerformanceClock* clock_ = nullptr;
    static inline enginetest::ScratchFolder* folder_ = nullptr;
    static inline bool started_ = false;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OverlayEnvironment);

class DebugOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OverlayEnvironment::Started()) << "the scene graph's window did not start";
        ASSERT_TRUE(Singleton<LocaleManager>::Instance()->GetFont(0));
    }
    void TearDown() override
    {
        Singleton<Config>::Instance()->debugInfo = false;
        DebugOverlayExtended = false;
    }

    static SceneGraph& Graph() { return *Singleton<SceneGraph>::Instance(); }

    // Moves the system timer on, then one update of the scene.
    static void Advance(int64_t ms)
    {
        OverlayEnvironment::Clock().AdvanceMs(ms);
        Singleton<Core>::Instance()->GetSystemTimer()->Update();
        Graph().Update();
    }

    // The overlays in the scene: roots on their box.
    static int Overlays()
    {
        int count = 0;
        for (const VisualNodePtr& node : Graph().GetDrawSet())
            if (!node->GetParent() && node->GetLayer() == 100 && node->GetMesh().colors[0] == 0xDDFFFFFFu) ++count;
        return count;
    }
};

TEST_F(DebugOverlayTest, ALightBoxWithDarkTextAtTheTopLeftTallerWhenExtended)
{
    Advance(1000);
    ASSERT_EQ(0, Overlays()) << "off by default";
    Singleton<Config>::Instance()->debugInfo = true;
    Advance(1000);
    ASSERT_EQ(1, Overlays());
    // "FPS: ..." in cells of 8: strokes at 1 to 2 of each cell, the box at 5 to 6.
    ExpectProbes(qvtest::DrawFrame(Graph()),
                 {{2, 5, kStroke, "the first glyph's stroke"},
                  {6, 5, kBox, "the box beside it"},
                  {10, 5, kStroke, "the second glyph's stroke"},
                  {14, 5, kBox, "the box beside that"},
                  {6, 14, kBlack, "below the box: one line"},
                  {60, 60, kBlack, "the rest of the window"}},
                 "one_line");

    // Each overlay lives one interval and a millisecond: one is always shown.
    Advance(250);
    EXPECT_EQ(1, Overlays());
    DebugOverlayExtended = true;
    Advance(251);
    EXPECT_EQ(1, Overlays()) << "the first one gone, the next one there";
    // The task statistics follow on a line of their own.
    ExpectProbes(qvtest::DrawFrame(Graph()),
                 {{2, 5, kStroke, "the first line's first stroke"},
                  {6, 5, kBox, "the box on the first line"},
                  {6, 14, kBox, "the box on the second line"},
                  {60, 60, kBlack, "the rest of the window"}},
                 "extended");

    Singleton<Config>::Instance()->debugInfo = false;
    Advance(1000);
    EXPECT_EQ(0, Overlays()) << "the last one died and none came";
}

}  // namespace
