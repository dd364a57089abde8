// The input machine end to end: events pushed into SDL's queue, the engine's
// loop run frame by frame, and the GUI events the components raise compared
// in order with (event id, component, x, y). The window is 160 × 120, so the
// scene's origin is window pixel (80, 60).
#include <gtest/gtest.h>

#include <algorithm>

#include "ScreenTestSupport.h"
#include "engine/Config.h"
#include "engine/KeyCodes.h"

namespace screentest {
namespace {

// A 60 × 40 button centred at (-40, 0); an outer panel 60 × 40 at (40, 20)
// holding a 20 × 20 inner one at its centre; a disabled and a hidden component.
const char* const kInputScreen = R"(<screen>
  <name>input</name>
  <rootcomponent>
    <name>root</name>
    <event><name>create</name><node><mesh width="1" height="1"/></node></event>
    <component>
      <name>button</name><width>60</width><height>40</height>
      <event><name>create</name><node><mesh width="60" height="40"/><position><x>-40</x></position></node></event>
    </component>
    <component>
      <name>outer</name><width>60</width><height>40</height>
      <event><name>create</name><node><mesh width="60" height="40"/><position><x>40</x><y>20</y></position></node></event>
      <component>
        <name>inner</name><width>20</width><height>20</height>
        <event><name>create</name><node><mesh width="20" height="20"/><position><z>-1</z></position></node></event>
      </component>
    </component>
    <component>
      <name>off</name><width>20</width><height>20</height><enabled>0</enabled>
      <event><name>create</name><node><mesh width="20" height="20"/><position><x>40</x><y>-40</y></position></node></event>
    </component>
    <component>
      <name>hidden</name><width>20</width><height>20</height><visible>0</visible>
      <event><name>create</name><node><mesh width="20" height="20"/><position><x>-40</x><y>-45</y></position></node></event>
    </component>
  </rootcomponent>
</screen>)";

// One frame of the loop: the clock moves on by ms and the events are handled in that frame. Times
// between two actions are sums over steps, so a release followed by {290, press} and {10, release}
// puts the releases 300 ms apart.
struct Step {
    int64_t ms;
    std::vector<SDL_Event> events;
};

// The position is that of the pointer in scene units, not that of the component: Motion(45, 55) is
// expected as (-35, -5), from 45 - 80 and 55 - 60.
struct Expected {
    int32_t id;
    const char* component;
    int32_t x, y;
};

// A row that leaves out the last member gets false and is compared without its move events.
struct InputCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Expected> expected;
    bool moves = false;  // the row checks the move events too
};

// Builds the text that failed checks print, one group for each event with its id, component,
// position and time. The time is cut to its last five digits to keep the line short.
std::string Describe(const std::vector<Raised>& events)
{
    std::string text;
    for (const Raised& e : events)
        text += "(" + std::to_string(e.id) + " " + e.component + " " + std::to_string(e.x) + "," +
                std::to_string(e.y) + " @" + std::to_string(e.time % 100000) + ") ";
    return text;
}

// The events a row checks: moves are left out (every frame with motion has
// them) unless the row is about them.
std::vector<Raised> Checked(bool moves = false)
{
    // The result is a copy, so the recorded list itself stays as it was and the caller may cut the
    // copy down.
    std::vector<Raised> events;
    for (const Raised& e : RaisedEvents())
        if (moves || e.id != kEventMouseMove) events.push_back(e);
    return events;
}

class ScreenInputTest : public WindowTest {
protected:
    // The base class goes first, since the screen is opened in the window it sets up. The list is
    // cleared last, so that a test does not see what opening the screen raised.
    void SetUp() override
    {
        WindowTest::SetUp();
        screen_ = Open("input.xml", kInputScreen);
        RaisedEvents().clear();
    }
    GUIScreenPtr screen_;
};

// The rows pin the limits from both sides. The press at (40, 60) with a release at (45, 55) still
// clicks although the points are about 7 px apart, while 6 px along one axis is a drag: the limit
// of 5 holds for each axis by itself. Releases 300 ms apart make a double click, 350 ms apart do
// not, and the third release after a double click starts afresh. In the focus row the second press
// comes 520 ms after the focus, past the 500 ms block.
const std::vector<InputCase> kCases = {
    {"a release within 5 px of the press clicks",
     {{10, {Motion(40, 60)}}, {10, {Button(true)}}, {10, {Motion(45, 55)}}, {10, {Button(false)}}},
     {{3, "button", -40, 0}, {6, "button", -40, 0}, {7, "button", -35, -5}, {1, "button", -35, -5}}},
    {"a release 6 px away is a drag and no click",
     {{10, {Motion(40, 60)}}, {10, {Button(true)}}, {10, {Motion(46, 60)}}, {10, {Button(false)}}},
     {{3, "button", -40, 0}, {6, "button", -40, 0}, {25, "button", -34, 0}, {7, "button", -34, 0}}},
    {"two releases 300 ms apart double-click, a third 100 ms later does not",
     {{10, {Motion(40, 60)}},
      {10, {Button(true)}},
      {10, {Button(false)}},
      {290, {Button(true)}},
      {10, {Button(false)}},
      {90, {Button(true)}},
      {10, {Button(false)}}},
     {{3, "button", -40, 0},
      {6, "button", -40, 0},
      {7, "button", -40, 0},
      {1, "button", -40, 0},
      {6, "button", -40, 0},
      {7, "button", -40, 0},
      {1, "button", -40, 0},
      {18, "button", -40, 0},
      {6, "button", -40, 0},
      {7, "button", -40, 0},
      {1, "button", -40, 0}}},
    {"releases 350 ms apart are two clicks",
     {{10, {Motion(40, 60)}}, {10, {Button(true)}}, {10, {Button(false)}}, {340, {Button(true)}}, {10, {Button(false)}}},
     {{3, "button", -40, 0},
      {6, "button", -40, 0},
      {7, "button", -40, 0},
      {1, "button", -40, 0},
      {6, "button", -40, 0},
      {7, "button", -40, 0},
      {1, "button", -40, 0}}},
    {"the wheel reaches every component under the pointer, innermost first",
     {{10, {Motion(120, 80)}}, {10, {Wheel(1)}}, {10, {Wheel(-2)}}, {10, {Motion(100, 80)}}, {10, {Wheel(1)}}},
     {{3, "inner", 40, 20},
      {3, "outer", 40, 20},
      {19, "inner", 40, 20},
      {19, "outer", 40, 20},
      {20, "inner", 40, 20},
      {20, "outer", 40, 20},
      {4, "inner", 20, 20},
      {19, "outer", 20, 20}}},
    {"the right button clicks on release over the component",
     {{10, {Motion(40, 60)}}, {10, {Button(true, SDL_BUTTON_RIGHT)}}, {10, {Button(false, SDL_BUTTON_RIGHT)}}},
     {{3, "button", -40, 0}, {2, "button", -40, 0}}},
    {"disabled and hidden components raise nothing",
     {{10, {Motion(120, 20)}}, {10, {Button(true)}}, {10, {Button(false)}}, {10, {Motion(40, 15)}},
      {10, {Button(true)}}, {10, {Button(false)}}},
     {}},
    {"after the focus comes back presses and clicks wait 500 ms, enter and release do not",
     {{10, {FocusGained(), Motion(40, 60)}},
      {10, {Button(true)}},
      {10, {Button(false)}},
      {500, {Button(true)}},
      {10, {Button(false)}}},
     {{3, "button", -40, 0}, {7, "button", -40, 0}, {6, "button", -40, 0}, {7, "button", -40, 0}, {1, "button", -40, 0}}},
    {"a touch enters, presses, leaves and clicks",
     {{10, {Finger(SDL_FINGERDOWN, 40, 60)}}, {10, {Finger(SDL_FINGERMOTION, 45, 60)}}, {10, {Finger(SDL_FINGERUP, 45, 60)}}},
     {{3, "button", -40, 0},
      {6, "button", -40, 0},
      {8, "button", -40, 0},
      {4, "button", -35, 0},
      {7, "button", -35, 0},
      {9, "button", -35, 0},
      {1, "button", -35, 0}}},
    {"a move over the component raises a move in each frame the pointer moved, entering included",
     {{10, {Motion(40, 60)}}, {10, {Motion(42, 61)}}, {10, {}}, {10, {Motion(45, 60)}}, {10, {Motion(10, 60)}}},
     {{3, "button", -40, 0}, {5, "button", -40, 0}, {5, "button", -38, 1}, {5, "button", -35, 0}, {4, "button", -70, 0}},
     true},
    {"moves reach every component under the pointer, innermost first",
     {{10, {Motion(120, 80)}}, {10, {Motion(121, 80)}}},
     {{3, "inner", 40, 20}, {5, "inner", 40, 20}, {3, "outer", 40, 20}, {5, "outer", 40, 20}, {5, "inner", 41, 20},
      {5, "outer", 41, 20}},
     true},
    {"a move while pressed comes before the drag start it makes",
     {{10, {Motion(40, 60)}}, {10, {Button(true)}}, {10, {Motion(46, 60)}}, {10, {Button(false)}}},
     {{3, "button", -40, 0}, {5, "button", -40, 0}, {6, "button", -40, 0}, {5, "button", -34, 0}, {25, "button", -34, 0},
      {7, "button", -34, 0}},
     true},
    {"a touch past 20 px starts a drag and still clicks within 30",
     {{10, {Finger(SDL_FINGERDOWN, 25, 60)}}, {10, {Finger(SDL_FINGERMOTION, 46, 60)}}, {10, {Finger(SDL_FINGERUP, 46, 60)}}},
     {{3, "button", -55, 0},
      {6, "button", -55, 0},
      {8, "button", -55, 0},
      {25, "button", -34, 0},
      {4, "button", -34, 0},
      {7, "button", -34, 0},
      {9, "button", -34, 0},
      {1, "button", -34, 0}}},
};

// The rows share one screen and one window, so each has to end in the state it began with: the
// pointer off the components, the buttons up, and enough time gone that a click cannot pair with
// one of the next row.
TEST_F(ScreenInputTest, PushedEventsRaiseTheirGUIEventsInOrder)
{
    for (const InputCase& c : kCases) {
        SCOPED_TRACE(c.name);
        RaisedEvents().clear();
        for (const Step& step : c.steps) Frame(step.events, step.ms);
        // The pointer leaves every component; what that raises is not the case's.
        Frame({Motion(0, 0), Button(false), Button(false, SDL_BUTTON_RIGHT)}, 1000);
        std::vector<Raised> got = Checked(c.moves);
        // Events are recorded in time order, so the first one stamped with the current time starts
        // the tail raised by the closing frame. Everything from there on is dropped, since the row
        // does not list it.
        auto end = std::find_if(got.begin(), got.end(), [&](const Raised& e) { return e.time == SystemNow(); });
        got.erase(end, got.end());
        EXPECT_EQ(c.expected.size(), got.size()) << Describe(got);
        // Runs to the shorter length, so a missing or surplus event fails the size check above
        // without reading past either list.
        for (size_t i = 0; i < std::min(got.size(), c.expected.size()); ++i) {
            EXPECT_EQ(c.expected[i].id, got[i].id) << i << ": " << Describe(got);
            EXPECT_EQ(c.expected[i].component, got[i].component) << i << ": " << Describe(got);
            EXPECT_EQ(c.expected[i].x, got[i].x) << i << ": " << Describe(got);
            EXPECT_EQ(c.expected[i].y, got[i].y) << i << ": " << Describe(got);
        }
        // The frame cap and the time until which presses are blocked live outside the screen. They
        // are put back here so that what the focus row does to them does not reach the next row.
        Singleton<SceneGraph>::Instance()->GetEngine()->SetMaxFPS(0);
        GUIInputBlockUntil = 0;
    }
}

// Frames of 1 ms let the times be read exactly. A repeat comes in the first frame that is past its
// delay, hence 601 and not 600; then 802, 993, 1174 and 1345 follow at 201, 191, 181 and 171 ms,
// the delay shrinking by 10 each time. Another 161 ms would give 1506, beyond the 1400 frames run
// here.
TEST_F(ScreenInputTest, HoldRepeatsComeAfter600ThenEvery200190180Milliseconds)
{
    Frame({Motion(40, 60)});
    Frame({Button(true)});
    // Read after the press frame, so it is the time of the frame in which the button went down.
    const int64_t pressed = SystemNow();
    for (int i = 0; i < 1400; ++i) Frame({}, 1);
    std::vector<int64_t> repeats;
    for (const Raised& e : RaisedEvents())
        if (e.id == kEventHoldRepeat) repeats.push_back(e.time - pressed);
    EXPECT_EQ((std::vector<int64_t>{601, 802, 993, 1174, 1345}), repeats);
}

// The order of the first two steps is the point: the key goes down before the screen exists, so
// the screen meets a key that is already held and must wait for a release.
TEST_F(ScreenInputTest, AHotkeyFiresOncePerPressAndNotWhenHeldAtTheStart)
{
    const char* const screen = R"(<screen><rootcomponent>
      <event><name>create</name><node><mesh width="1" height="1"/></node></event>
      <component><name>key</name><hotkey>KEY_RETURN</hotkey>
        <event><name>create</name><node><mesh width="4" height="4"/></node></event></component>
    </rootcomponent></screen>)";
    Frame({Key(true, SDL_SCANCODE_RETURN)});
    Open("hotkey.xml", screen);
    auto clicks = [] {
        return std::count_if(RaisedEvents().begin(), RaisedEvents().end(),
                             [](const Raised& e) { return e.id == kEventClick && e.component == "key"; });
    };
    Frame({});
    EXPECT_EQ(0, clicks()) << "held when the screen came";
    Frame({Key(false, SDL_SCANCODE_RETURN)});
    Frame({Key(true, SDL_SCANCODE_RETURN)});
    Frame({});
    Frame({});
    // The key was down for three frames and gave one click, so it is the change from up to down
    // that counts and not the state.
    EXPECT_EQ(1, clicks());
    Frame({Key(false, SDL_SCANCODE_RETURN)});
    Frame({Key(true, SDL_SCANCODE_RETURN)});
    Frame({Key(false, SDL_SCANCODE_RETURN)});
    // The count runs on from before: one click from the first fresh press and one from this one.
    EXPECT_EQ(2, clicks());
}

// A click callback that hides the clicked component.
void HideOnClick(const GUIComponentPtr& component, int32_t, int32_t) { component->SetVisible(false); }

// The three looks differ in colour alone: blue when created, green under the pointer, red after
// it. The first vertex colour of the current node thus tells which visual is playing.
TEST_F(ScreenInputTest, AComponentHiddenByItsClickShowsItsMouseOutLook)
{
    const char* const screen = R"(<screen><rootcomponent>
      <event><name>create</name><node><mesh width="1" height="1"/></node></event>
      <component><name>b</name><width>40</width><height>40</height>
        <event><name>create</name><node><mesh width="40" height="40" color="0xFF0000FF"/></node></event>
        <event><name>mousein</name><node><mesh width="40" height="40" color="0xFF00FF00"/></node></event>
        <event><name>mouseout</name><node><mesh width="40" height="40" color="0xFFFF0000"/></node></event>
      </component>
    </rootcomponent></screen>)";
    GUIScreenPtr hiding = Open("hiding.xml", screen);
    GUIComponentPtr b = hiding->GetComponent("b");
    ASSERT_TRUE(b);
    b->SetEventCallback(kEventClick, &HideOnClick);
    // Pixel (80, 60) is the scene origin, the middle of the new box. The button and the outer
    // panel of the screen opened by SetUp do not reach it.
    Frame({Motion(80, 60)});
    EXPECT_EQ(0xFF00FF00u, b->GetNode()->GetMesh().colors[0]) << "hovered";
    Frame({Button(true)});
    Frame({Button(false)});
    EXPECT_FALSE(b->IsVisible()) << Describe(RaisedEvents());
    EXPECT_FALSE(b->IsHovered());
    // The pointer has not moved off the box. Hiding it is what ends the hover, and the red look
    // has to be in place for when the component is shown again.
    EXPECT_EQ(0xFFFF0000u, b->GetNode()->GetMesh().colors[0]) << "the mouse-out look";
}

void CloseOnClick(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    // Recorded first, while the screen is still listed; the next line takes all screens out in the
    // middle of the input handling.
    Record<kEventClick>(component, x, y);
    Singleton<GUIManager>::Instance()->RemoveAllScreens();
}

// The pointer held by the test keeps the button alive through the removal, which happens inside
// the button's own callback.
TEST_F(ScreenInputTest, ACallbackRemovingTheScreenEndsItsInput)
{
    GUIComponentPtr button = screen_->GetComponent("button");
    button->SetEventCallback(kEventClick, &CloseOnClick);
    Frame({Motion(40, 60)});
    Frame({Button(true)});
    Frame({Button(false)});
    EXPECT_TRUE(Singleton<GUIManager>::Instance()->GetScreens().empty()) << Describe(RaisedEvents());
    RaisedEvents().clear();
    // Pixel (120, 80) lies over inner and outer of the removed screen, where an enter and a press
    // would be raised if it still took input.
    Frame({Motion(120, 80), Button(true)});
    Frame({Button(false)});
    EXPECT_TRUE(RaisedEvents().empty()) << Describe(RaisedEvents());
}

}  // namespace
}  // namespace screentest

namespace screentest {
namespace {

// Press and release arrive together, so a loop that looked at the button's state once a frame
// would see no change. The release is held back to the next frame, which is why an empty frame has
// to follow.
TEST_F(ScreenInputTest, APressAndReleaseBetweenTwoFramesStillClicks)
{
    Frame({Motion(40, 60)});
    Frame({Button(true), Button(false)});
    Frame({});
    std::vector<Raised> got = Checked();
    // The four are the enter from the first frame, then press, release and click.
    ASSERT_EQ(4u, got.size()) << Describe(got);
    EXPECT_EQ(kEventLeftPressed, got[1].id);
    EXPECT_EQ(kEventLeftReleased, got[2].id);
    EXPECT_EQ(kEventClick, got[3].id);
    EXPECT_GT(got[2].time, got[1].time) << "down for one frame, up the next";

    RaisedEvents().clear();
    Frame({Finger(SDL_FINGERDOWN, 40, 60), Finger(SDL_FINGERUP, 40, 60)});
    Frame({});
    got = Checked();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(kEventClick, got.back().id) << "a quick tap clicks: " << Describe(got);
}

}  // namespace
}  // namespace screentest

namespace screentest {
namespace {

// Ctrl and both buttons stay down through the loop, and each press of D moves one state on: off,
// plain, extended and off again.
TEST_F(ScreenInputTest, CtrlWithBothButtonsAndDStepsTheOverlay)
{
    Config& config = *Singleton<Config>::Instance();
    // Both flags are shared state, so the cycle is started from a known point.
    config.debugInfo = false;
    DebugOverlayExtended = false;
    Frame({Key(true, SDL_SCANCODE_LCTRL), Button(true), Button(true, SDL_BUTTON_RIGHT)});
    // Hides the Step of the input cases within this test.
    struct Step {
        bool info, extended;
    };
    for (const Step& expected : {Step{true, false}, Step{true, true}, Step{false, false}}) {
        Frame({Key(true, SDL_SCANCODE_D)});
        // The release is needed for the next round to count as a new press.
        Frame({Key(false, SDL_SCANCODE_D)});
        EXPECT_EQ(expected.info, config.debugInfo);
        EXPECT_EQ(expected.extended, DebugOverlayExtended);
    }
    Frame({Key(false, SDL_SCANCODE_LCTRL), Button(false), Button(false, SDL_BUTTON_RIGHT)});
    config.debugInfo = false;
}

}  // namespace
}  // namespace screentest
