// The edit box on the window: typed text and keys through SDL's queue, the
// pointer, the clipboard, the caret's blink, scrolling, masking, focus, a
// font change of the language and the input popup. The window is 160 × 120;
// boxes sit half a pixel right of the centre, so a box 120 wide has its left
// edge at window x 20.5 and character i of its first line covers window x
// 20.5 + 6i to 26.5 + 6i (minus the scroll), y 55 to 65.
//
// Index: typing and keys; the caret; the clipboard; focus; the language's
// fonts; the input popup.
#include <gtest/gtest.h>

#include "EditBoxTestSupport.h"
#include "core/Singleton.h"
#include "gui/LocaleManager.h"
#include "gui/PopupScreen.h"
#include "tests/support/LogCapture.h"

namespace widgettest {
namespace {

using qvtest::Probe;
using qvtest::Rgb;
using screentest::ExpectProbes;

// Matches the bgcolor 0xFF000080 of the boxes: full alpha and a blue of 0x80, which is 128.
const Rgb kNavy{0, 0, 128};
// Stands for both the caret's colour 0xFFFF0000 and the red half of the Cyrillic test font, so a
// probe for it tells a caret or font apart from white glyphs and navy background.
const Rgb kRedGlyph{255, 0, 0};

// A box of one line 120 wide, opaque navy, with a red caret.
std::string SingleLine(const char* name = "box", const char* extra = "")
{
    // The window's centre is x 80, so a width of 120 and the offset of 0.5 put the left edge at
    // 80.5 - 60 = 20.5. The extra text lands inside the opening tag and so has to be attributes,
    // not child elements.
    return std::string("<editbox name=\"") + name +
           "\" width=\"120\" bgcolor=\"0xFF000080\" caretcolor=\"0xFFFF0000\" " + extra +
           "><position><x>0.5</x></position></editbox>";
}

// What the system clipboard holds, as the UTF-8 bytes SDL hands out. A null from SDL reads as an
// empty string.
std::string ClipboardUtf8()
{
    // SDL allocates this buffer and the caller has to release it, so the text is copied before
    // SDL_free.
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}

// Window x inside the cell of a character, for an unscrolled, left-aligned line in the 0.5 px
// offset box: column 4 gives 47, within its cell from 44.5 to 50.5. Scrolled or aligned lines need
// their own numbers.
int32_t CellCentre(int32_t column) { return 23 + 6 * column; }

class EditBoxInputTest : public EditBoxTest {
protected:
    // Opens the boxes and gives the focus from code, so no press has moved the cursor or started a
    // drag. Tests rely on SetText leaving the cursor behind the last character: "one two" starts
    // at column 7.
    GUIEditBoxPtr OpenFocused(const std::string& boxes, const char* text = "")
    {
        GUIEditBoxPtr box = OpenBoxes(boxes);
        EXPECT_TRUE(box);
        box->SetText(text);
        screen_->SetFocus(box.get());
        EXPECT_TRUE(box->IsFocused());
        return box;
    }
};

// --- typing and keys ---

TEST_F(EditBoxInputTest, BackspaceDeletesOnceAndACharacterOfAKeyFrameIsKept)
{
    GUIEditBoxPtr box = OpenFocused(SingleLine());
    TypeAscii("abc");
    Tap(SDL_SCANCODE_BACKSPACE);
    // Two idle frames after the tap would show a Backspace that acted again after its release.
    Frame({});
    Frame({});
    EXPECT_EQ("ab", box->GetText());
    // Typed in the frame whose action is a key: inserted one frame later.
    Frame({Text("x"), Key(true, SDL_SCANCODE_LEFT)});
    // Left is handled first and moves the cursor from 2 to 1, so the kept "x" lands between the
    // letters. Inserted before the move it would have given "abx".
    Frame({Key(false, SDL_SCANCODE_LEFT)});
    EXPECT_EQ("axb", box->GetText());
}

TEST_F(EditBoxInputTest, ACharacterKeptForTheNextFrameCountsOnceForSubstitutions)
{
    // The substitution table is shared by the edit boxes, not owned by one, so the entry is
    // cleared again at the end of the test.
    GetEditBoxSubstitutions()["aa"] = "X";
    GUIEditBoxPtr box = OpenFocused(SingleLine("box", "enablesubstitution=\"1\""));
    // Typed in the frame whose action is End: inserted, and counted, one frame later.
    Frame({Text("a"), Key(true, SDL_SCANCODE_END)});
    Frame({Key(false, SDL_SCANCODE_END)});
    // One more idle frame: a kept character counted twice would make the buffer "aa" here and turn
    // the text into "X" after a single typed letter.
    Frame({});
    EXPECT_EQ("a", box->GetText());
    EXPECT_EQ("a", box->GetSubstitutionBuffer());
    TypeAscii("a");
    EXPECT_EQ("X", box->GetText()) << "the second a completes the suffix";
    // Without this, later tests in the same binary that type "aa" with substitution enabled would
    // still find the entry.
    GetEditBoxSubstitutions().clear();
}

TEST_F(EditBoxInputTest, CtrlZUndoesOneTypedCharacterAndCtrlYRedoesIt)
{
    GUIEditBoxPtr box = OpenFocused(SingleLine());
    TypeAscii("abc");
    // Three letters were typed, and undo takes back just the last one, so typed characters are
    // separate undo steps and not one joined run.
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_Z);
    EXPECT_EQ("ab", box->GetText());
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_Y);
    EXPECT_EQ("abc", box->GetText());
}

TEST_F(EditBoxInputTest, ReturnBreaksTheLineOnlyInAMultiLineBox)
{
    GUIEditBoxPtr single = OpenFocused(SingleLine(), "ab");
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ("ab", single->GetText());
    // The second box uses the same name, so the first screen goes before it is opened.
    Singleton<GUIManager>::Instance()->RemoveAllScreens();
    GUIEditBoxPtr multi = OpenFocused(R"(<editbox name="box" width="120" height="52" multiline="1"/>)", "ab");
    Tap(SDL_SCANCODE_RETURN);
    TypeAscii("c");
    // The line break is read back as a carriage return and a line feed, and "c" follows it, so
    // Return also moved the cursor to the new line.
    EXPECT_EQ("ab\r\nc", multi->GetText());
}

// Chords are played in order from a fresh box, and only the final anchor and cursor are compared.
// The anchor is the end of the selection that stays put, the cursor the end that moves.
struct SelectionCase {
    const char* name;
    std::vector<std::pair<SDL_Scancode, SDL_Scancode>> chords;  // modifier (or UNKNOWN), key
    Point anchor;
    Point cursor;
};

TEST_F(EditBoxInputTest, ShiftArrowsAndCtrlKeysMoveAndSelect)
{
    // "one two" has 7 characters and the cursor starts at 7. In the second case Ctrl+Left without
    // Shift takes anchor and cursor together to 4, the start of "two"; Shift+Right then moves the
    // cursor alone to 5. In the last case Home likewise brings both to 0 before Shift+End
    // stretches the selection to 7.
    const std::vector<SelectionCase> cases = {
        {"shift and left twice", {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LEFT}, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LEFT}},
         Point(7, 0), Point(5, 0)},
        {"ctrl and left by word, shift and right", {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_LEFT},
                                                    {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RIGHT}},
         Point(4, 0), Point(5, 0)},
        {"ctrl and a selects all", {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_A}}, Point(0, 0), Point(7, 0)},
        {"home, then shift and end", {{SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_HOME}, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_END}},
         Point(0, 0), Point(7, 0)},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box per case, so no selection or cursor position carries over from the case
        // before.
        GUIEditBoxPtr box = OpenFocused(SingleLine(), "one two");
        for (const auto& chord : c.chords) {
            if (chord.first == SDL_SCANCODE_UNKNOWN) Tap(chord.second);
            else Chord(chord.first, chord.second);
        }
        EXPECT_EQ(c.anchor, box->GetAnchor());
        EXPECT_EQ(c.cursor, box->GetCursor());
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

TEST_F(EditBoxInputTest, DraggingSelectsFromThePressToThePointer)
{
    // Not opened through OpenFocused, because the press itself has to bring the focus.
    GUIEditBoxPtr box = OpenBoxes(SingleLine());
    box->SetText("abcdef");
    // x 21 is half a pixel into the first cell, so the press sets the anchor at column 0. The
    // later x 39 is 18.5 px in, closest to the boundary at 18, which is column 3.
    Frame({Motion(21, 60)});
    Frame({Button(true)});
    EXPECT_TRUE(box->IsFocused());
    EXPECT_TRUE(box->IsDragging());
    Frame({Motion(39, 61)});
    Frame({Button(false)});
    EXPECT_FALSE(box->IsDragging());
    EXPECT_EQ(Point(0, 0), box->GetAnchor());
    EXPECT_EQ(Point(3, 0), box->GetCursor());
    // Below the glyphs the selection shows over the navy background: 0x99 of
    // blue while focused, 0x30 of it without the focus.
    const int32_t belowGlyphs = 65;
    // 0x99 is an alpha of 0.6, so pure blue over navy gives 128 + 0.6 × 127, about 204. Column 1
    // lies inside the selection from 0 to 3 and column 4 outside it.
    ExpectProbes(DrawnFrame(),
                 {{CellCentre(1), belowGlyphs, {0, 0, 204}, "selected"},
                  {CellCentre(4), belowGlyphs, kNavy, "not selected"},
                  {CellCentre(1), 60, qvtest::kWhite, "glyph in front"}},
                 "focused");
    screen_->SetFocus(nullptr);
    // 0x30 is an alpha of about 0.19: 128 + 0.19 × 127 is about 152. The selection stays when the
    // focus goes, only paler.
    ExpectProbes(DrawnFrame(), {{CellCentre(1), belowGlyphs, {0, 0, 152}, "selected, unfocused"}}, "unfocused");
}

TEST_F(EditBoxInputTest, UpAndDownRecallTheInputHistoryInASingleLineBox)
{
    // The input history is shared between edit boxes, so it is filled here and put back to a
    // default one at the end.
    GetEditBoxInputHistory() = EditBoxInputHistory{1, {"first", "second"}};
    // The first Up recalls the last entry, the second the one before it, and Down comes back
    // towards the end of the list.
    const std::vector<std::pair<SDL_Scancode, const char*>> steps = {
        {SDL_SCANCODE_UP, "second"}, {SDL_SCANCODE_UP, "first"}, {SDL_SCANCODE_DOWN, "second"}};
    GUIEditBoxPtr box = OpenFocused(SingleLine());
    for (const auto& step : steps) {
        Tap(step.first);
        EXPECT_EQ(step.second, box->GetText());
    }
    // "second" has 6 characters, so a recalled entry leaves the cursor behind its text, ready for
    // more typing.
    EXPECT_EQ(Point(6, 0), box->GetCursor());
    GetEditBoxInputHistory() = EditBoxInputHistory();
}

TEST_F(EditBoxInputTest, PageDownInTenLinesShowingFourMovesByFour)
{
    GUIEditBoxPtr box = OpenFocused(R"(<editbox name="box" width="120" height="52" multiline="1"/>)",
                                    "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
    box->SetCursor(Point(0, 0), false);
    ASSERT_EQ(0, box->GetFirstVisibleLine());
    // Rows of the 10 px font are 13 px high, so a height of 52 holds 4 of them.
    EXPECT_EQ(4, box->VisibleLineCount());
    EXPECT_EQ(7, box->GetMaxFirstLine());
    Tap(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(4, box->GetFirstVisibleLine());
    EXPECT_EQ(Point(0, 4), box->GetCursor());
    Tap(SDL_SCANCODE_PAGEDOWN);
    // Four further would be 8, so the first line stops at its limit of 7, while the cursor still
    // moves the whole page from 4 to 8.
    EXPECT_EQ(7, box->GetFirstVisibleLine());
    EXPECT_EQ(Point(0, 8), box->GetCursor());
    ASSERT_TRUE(box->GetVerticalBar());
    EXPECT_EQ(7, box->GetVerticalBar()->GetMaxValue());
    EXPECT_EQ(7, box->GetVerticalBar()->GetValue());
    // Three lines are left below the last first line: the page is theirs.
    EXPECT_EQ(3, box->GetVerticalBar()->GetPageStep());
}

TEST_F(EditBoxInputTest, TheCaretStaysSixPixelsInside)
{
    GUIEditBoxPtr box = OpenFocused(SingleLine());
    TypeAscii(std::string(30, 'x'));
    // 30 characters take 180 px, 60 more than the box is wide, and the margin of 6 px makes the
    // scroll 66. The last character then covers window x 128.5 to 134.5, with the right edge at
    // 140.5.
    EXPECT_FLOAT_EQ(30 * 6 - 120 + 6, box->GetHorizontalScroll());
    // The last character ends 6 px before the right edge; the background shows there.
    ExpectProbes(DrawnFrame(), {{131, 60, qvtest::kWhite, "last character"}, {137, 60, kNavy, "the margin"}},
                 "scrolled");
    // Home has to take the scroll back to 0 as well as the cursor, which also makes CellCentre
    // valid again for the next probe.
    Tap(SDL_SCANCODE_HOME);
    EXPECT_FLOAT_EQ(0, box->GetHorizontalScroll());
    ExpectProbes(DrawnFrame(), {{CellCentre(0), 60, qvtest::kWhite, "first character"}}, "home");
}

TEST_F(EditBoxInputTest, ASingleLineBoxIsOneLineOfItsFontHigh)
{
    // With the 10 px font a line height factor of 2 gives 20 px and the default 13 px, with 0.1 on
    // top in both. A height attribute of 80 changes nothing, because a single-line box takes its
    // height from its line.
    const std::vector<std::pair<const char*, float>> cases = {{"", 13.1f}, {"lineheightfactor=\"2\"", 20.1f},
                                                              {"height=\"80\"", 13.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        GUIEditBoxPtr box = OpenBoxes(SingleLine("box", c.first));
        EXPECT_NEAR(c.second, box->GetHeight(), 1e-4);
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

TEST_F(EditBoxInputTest, OneCornerKeepsTheBoxSizeFromThere)
{
    struct Case {
        const char* corners;
        Vector3 centre;
        float width, height;
    };
    // y grows downwards. A lone top left corner of (10, 5) puts the centre of a 40 × 20 box at (10
    // + 20, 5 + 10), and a lone bottom right corner puts it at (10 - 20, 5 - 10). With both
    // corners the size comes from them: y from -10 to 30 makes the height 40 despite the
    // attribute's 20.
    const Case cases[] = {
        {"<lefttop><x>10</x><y>5</y></lefttop>", Vector3(30, 15, 0), 40, 20},
        {"<rightbottom><x>10</x><y>5</y></rightbottom>", Vector3(-10, -5, 0), 40, 20},
        {"<topleft><x>-20</x><y>-10</y></topleft><bottomright><x>20</x><y>30</y></bottomright>", Vector3(0, 10, 0),
         40, 40},
        {"<position><x>7</x></position>", Vector3(7, 0, 0), 40, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners);
        // Multi-line on purpose: a single-line box would replace the height of 20 with that of its
        // line.
        GUIEditBoxPtr box = OpenBoxes(std::string(R"(<editbox name="box" width="40" height="20" multiline="1">)") +
                                      c.corners + "</editbox>");
        EXPECT_FLOAT_EQ(c.width, box->GetWidth());
        EXPECT_FLOAT_EQ(c.height, box->GetHeight());
        // The root component's position is the centre of the box, not a corner.
        const Vector3 centre = box->GetRootComponent()->GetPosition();
        EXPECT_FLOAT_EQ(c.centre.x, centre.x);
        EXPECT_FLOAT_EQ(c.centre.y, centre.y);
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

TEST_F(EditBoxInputTest, EmptyEnableVisibleAndHistoryAttributesLeaveTheDefaults)
{
    struct Case {
        const char* attributes;
        bool editable, visible;
        int32_t historyMode;
    };
    // An attribute that is present but empty counts as absent: editable, visible and history mode
    // 2. The last case has enable="1" and still expects a box that is not editable, since a hidden
    // box does not count as editable.
    const Case cases[] = {
        {"", true, true, 2},
        {R"(enable="" visible="" useinputhistory="")", true, true, 2},
        {R"(enable="0" visible="1" useinputhistory="1")", false, true, 1},
        {R"(enable="1" visible="0" useinputhistory="0")", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        GUIEditBoxPtr box = OpenBoxes(SingleLine("box", c.attributes));
        EXPECT_EQ(c.editable, box->IsEditable());
        EXPECT_EQ(c.visible, box->IsVisible());
        EXPECT_EQ(c.historyMode, box->GetInputHistoryMode());
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// The callbacks are plain functions without access to a fixture, so they count in variables of the
// file. The counts outlive a test, which therefore has to zero them before use.
int changes = 0, focusCalls = 0;
void CountChange(const GUIEditBoxPtr&) { ++changes; }
void CountFocus(const GUIEditBoxPtr&) { ++focusCalls; }

TEST_F(EditBoxInputTest, TheWheelScrollsOneLineAndTheCallbacksHearChangesAndFocus)
{
    GUIEditBoxPtr box = OpenBoxes(R"(<editbox name="box" width="120" height="52" multiline="1"/>)");
    box->SetText("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
    // Back to the top, so that one notch of the wheel has a known first line to start from.
    box->SetCursor(Point(0, 0), false);
    changes = focusCalls = 0;
    // Registered after the text and cursor are set, so the preparation is not counted as changes.
    box->SetEventCallback(kEventChange, &CountChange);
    box->SetEventCallback(kEventAfterSwitch, &CountFocus);
    // The pointer is brought over the box first, and the wheel is turned there without the box
    // having the focus.
    Frame({Motion(60, 60)});
    Frame({screentest::Wheel(-1)});
    EXPECT_EQ(1, box->GetFirstVisibleLine());
    EXPECT_EQ(1, changes) << "scrolling to another first line is a change";
    Frame({screentest::Wheel(1)});
    EXPECT_EQ(0, box->GetFirstVisibleLine());
    // A press below the last visible line's text: the cursor goes to the row under it.
    ClickAt(70, 75);
    EXPECT_TRUE(box->IsFocused());
    EXPECT_EQ(1, focusCalls);
    EXPECT_EQ(Point(1, 3), box->GetCursor());
    // The wheel steps above counted as changes too, so typing is measured from zero.
    changes = 0;
    TypeAscii("ab");
    EXPECT_EQ(2, changes) << "one change per typed character";
    EXPECT_EQ("3ab", [&] {
        std::string line;
        // The range up to 100 is longer than the line and ends with its text, so the whole line is
        // read.
        box->GetLines()[3]->GetText(line, 0, 100, false);
        return line;
    }());
}

TEST_F(EditBoxInputTest, ALinkCodeBecomesALinkThatAClickRunsWithCtrlInModeTwo)
{
    // Collects the events its link receives. The name it is registered under, "go", is the one the
    // code #{:go} refers to.
    IntrusivePtr<CountingLink> handler(new CountingLink);
    Singleton<LinkManager>::Instance()->RegisterHandler("go", handler);
    GUIEditBoxPtr box = OpenFocused(SingleLine("box", "enablelinks=\"1\""));
    TypeAscii("a#{:go}");
    const GUIEditBox::Line& line = *box->GetLines()[0];
    // The typed code has collapsed into a single chunk behind the "a". The assertion stops the
    // test before chunks[1] is read from a line that is too short.
    ASSERT_EQ(2, line.Count());
    EXPECT_EQ(GUIEditBox::kLink, line.chunks[1]->kind);
    // Three cells of 6 px: the "a" and a link shown as wide as two characters, without its code's
    // brackets.
    EXPECT_FLOAT_EQ(18, line.width);
    // Over the link: a plain click only moves the cursor, with Ctrl it runs.
    const int32_t overLink = CellCentre(1) + 3;
    ClickAt(overLink, 60);
    EXPECT_TRUE(handler->events.empty());
    // Later than a double click would be.
    Frame({Key(true, SDL_SCANCODE_LCTRL)}, 400);
    ClickAt(overLink, 60);
    Frame({Key(false, SDL_SCANCODE_LCTRL)});
    // A single event in total: the plain click left nothing behind and the click with Ctrl ran the
    // link once.
    EXPECT_EQ(std::vector<int32_t>{kEventClick}, handler->events);
    std::string markup;
    // Read as markup, the link gives back the code it was typed as, so saving and loading the text
    // keeps it.
    box->GetText(markup, false, true);
    EXPECT_EQ("a#{:go}", markup);
}

// --- the caret ---

TEST_F(EditBoxInputTest, TheCaretShowsTheFirstHalfOfEachSecondWhileFocusedAndActive)
{
    GUIEditBoxPtr box = OpenBoxes(SingleLine());
    box->SetText("ab");
    // The boundary between the two glyphs is at 20.5 + 6 = 26.5, and the caret is drawn on pixel
    // 26. Without the caret the white glyphs show there, hence white as the "off" colour.
    const int32_t caretX = 26;
    // The press that puts the caret between the two characters starts the blink.
    ClickAt(28, 60);
    ASSERT_TRUE(box->IsFocused());
    ASSERT_EQ(Point(1, 0), box->GetCursor());
    struct Moment {
        int64_t ms;
        Rgb expected;
        const char* name;
    };
    // The click's press was 10 ms ago.
    const std::vector<Moment> moments = {{90, kRedGlyph, "100 ms"},  {500, qvtest::kWhite, "600 ms"},
                                         {401, kRedGlyph, "1001 ms"}, {499, kRedGlyph, "1500 ms"},
                                         {2, qvtest::kWhite, "1502 ms"}};
    for (const Moment& m : moments) ExpectProbes(DrawnFrame({}, m.ms), {{caretX, 60, m.expected, m.name}}, m.name);
    // Moves the blink to 2002 ms, into a visible half. The missing caret at 2012 ms is then due to
    // the inactive window and not to the blink.
    Frame({}, 500);
    Singleton<Core>::Instance()->SetActive(false);
    ExpectProbes(DrawnFrame({}, 10), {{caretX, 60, qvtest::kWhite, "inactive"}}, "inactive");
    // Active again before the focus is dropped, so the last probe tests the focus alone. A full
    // second later, at 3012 ms, the blink is in a visible half again.
    Singleton<Core>::Instance()->SetActive(true);
    screen_->SetFocus(nullptr);
    ExpectProbes(DrawnFrame({}, 1000), {{caretX, 60, qvtest::kWhite, "unfocused"}}, "unfocused");
}

TEST_F(EditBoxInputTest, CaretSelectionAndPointerFollowACentredOrRightAlignedLine)
{
    // "ab" on the second line (window y 47 to 60; a line code keeps its line
    // only between others) of a box 120 wide from window x 20.5: centred it
    // starts 54 px in, right-aligned 108 px in.
    struct Case {
        const char* text;
        int32_t press;         // window x of the press
        Point cursor;          // where the press puts it
        int32_t caret;         // the caret's window pixel
        int32_t selected;      // a pixel of the selection from there to the line's end
    };
    // "ab" is 12 px wide. Centred it starts at 20.5 + 54 = 74.5, so a press at 82 is 7.5 px in and
    // nearest to column 1, whose caret is at 80. Right-aligned it starts at 20.5 + 108 = 128.5, so
    // a press at 130 is nearest to column 0 with the caret at 128. The third case is the same line
    // left-aligned, for comparison.
    const Case cases[] = {
        {"x\r\n#[*0]ab\r\ny", 82, Point(1, 1), 80, 84},
        {"x\r\n#[*2]ab\r\ny", 130, Point(0, 1), 128, 135},
        {"x\r\nab\r\ny", 28, Point(1, 1), 26, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GUIEditBoxPtr box = OpenBoxes(R"(<editbox name="box" width="120" height="52" multiline="1" enableformat="1" )"
                                      R"(bgcolor="0xFF000080" caretcolor="0xFFFF0000"><position><x>0.5</x></position>)"
                                      "</editbox>");
        box->SetText(c.text);
        ClickAt(c.press, 53);
        EXPECT_EQ(c.cursor, box->GetCursor());
        ExpectProbes(DrawnFrame(), {{c.caret, 53, kRedGlyph, "the caret"}}, "caret");
        // Extends from the pressed column to the line's end, so the selection has to start at the
        // aligned caret position for the probe to hit it.
        Chord(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_END);
        // Below the glyphs, 0x99 of blue over the navy background.
        ExpectProbes(DrawnFrame(), {{c.selected, 59, {0, 0, 204}, "selected"}}, "selection");
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// --- the clipboard ---

struct ClipboardCase {
    const char* name;
    SDL_Scancode modifier, key;
    // The clipboard is compared as UTF-8 and the box's text as code page 1251: the bytes CF F0 in
    // the box are the two letters D0 9F D1 80 on the clipboard.
    const char* clipboardAfter;
    const char* textAfter;
};

TEST_F(EditBoxInputTest, CopyCutAndPasteGoThroughTheSystemClipboard)
{
    const std::vector<ClipboardCase> cases = {
        {"ctrl and c copies", SDL_SCANCODE_LCTRL, SDL_SCANCODE_C, "\xD0\x9F\xD1\x80 ok", "\xCF\xF0 ok"},
        {"ctrl and insert copies", SDL_SCANCODE_LCTRL, SDL_SCANCODE_INSERT, "\xD0\x9F\xD1\x80 ok", "\xCF\xF0 ok"},
        {"ctrl and x cuts", SDL_SCANCODE_LCTRL, SDL_SCANCODE_X, "\xD0\x9F\xD1\x80 ok", ""},
        {"shift and delete cuts", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_DELETE, "\xD0\x9F\xD1\x80 ok", ""},
    };
    for (const ClipboardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text beforehand, so a chord that does nothing cannot pass on what the previous
        // case left on the clipboard.
        SDL_SetClipboardText("before");
        GUIEditBoxPtr box = OpenFocused(SingleLine(), "\xCF\xF0 ok");
        // Copy and cut work on the selection, so the whole text is selected first. Cut then leaves
        // an empty box.
        Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_A);
        Chord(c.modifier, c.key);
        EXPECT_EQ(c.clipboardAfter, ClipboardUtf8());
        EXPECT_EQ(c.textAfter, box->GetText());
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

TEST_F(EditBoxInputTest, CopyWithoutASelectionEmptiesTheClipboard)
{
    // Copying with nothing selected replaces this text with an empty one rather than leaving it
    // alone.
    SDL_SetClipboardText("before");
    OpenFocused(SingleLine(), "text");
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_C);
    EXPECT_EQ("", ClipboardUtf8());
}

TEST_F(EditBoxInputTest, TextAnotherProgramCopiedPastesIn1251)
{
    const std::vector<std::pair<SDL_Scancode, SDL_Scancode>> chords = {{SDL_SCANCODE_LCTRL, SDL_SCANCODE_V},
                                                                       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_INSERT}};
    for (const auto& chord : chords) {
        SDL_SetClipboardText("\xD0\x9F\xD1\x80\xD0\xB8 \xE4\xB8\xAD");  // "При 中"
        GUIEditBoxPtr box = OpenFocused(SingleLine());
        // The three UTF-8 bytes of the last character become one "?", so the replacement counts
        // characters and not bytes.
        Chord(chord.first, chord.second);
        // What 1251 lacks comes as "?".
        EXPECT_EQ("\xCF\xF0\xE8 ?", box->GetText());
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

TEST_F(EditBoxInputTest, AFormattedCopyPastesBackWithItsCodesWhileTheClipboardIsOurs)
{
    // The base colour is set to white explicitly, so that red from the code and the box's own
    // colour can be told apart in the chunks.
    GUIEditBoxPtr box =
        OpenFocused(SingleLine("box", "enableformat=\"1\" textcolor=\"0xFFFFFFFF\""), "#{!0xFFFF0000}ab");
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_A);
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_C);
    // Only the letters go to the system clipboard; the colour code does not travel with them.
    EXPECT_EQ("ab", ClipboardUtf8());
    // Drops the selection and goes behind the text, so the paste adds to it instead of replacing
    // it: 2 + 2 = 4 chunks, the last of them the pasted "b" in red.
    Tap(SDL_SCANCODE_END);
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_V);
    ASSERT_EQ(4, box->GetLines()[0]->Count());
    EXPECT_EQ(0xFFFF0000u, box->GetLines()[0]->chunks[3]->colour);
    // Someone else's copy of the same letters is plain text.
    SDL_SetClipboardText("cd");
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_V);
    EXPECT_EQ("ababcd", box->GetText());
    // "cd" is not what the box copied, so it takes the box's base colour and not the red of the
    // letters in front of it.
    EXPECT_EQ(0xFFFFFFFFu, box->GetLines()[0]->chunks[5]->colour);
}

// --- focus ---

TEST_F(EditBoxInputTest, TabAndTypingInModeOneMoveTheFocusToTheNextEditableBox)
{
    // Three kinds of box: mode 1 takes the focus but no text, the second has no mode attribute and
    // is editable, and mode 0 takes no focus.
    const std::string boxes = "<editbox name=\"first\" width=\"60\" mode=\"1\"><text>view</text></editbox>"
                              "<editbox name=\"second\" width=\"60\"><text>edit</text>"
                              "<position><y>30</y></position></editbox>"
                              "<editbox name=\"third\" width=\"60\" mode=\"0\"><position><y>-30</y></position></editbox>";
    OpenBoxes(boxes, "first");
    GUIEditBoxPtr first = Box("first"), second = Box("second"), third = Box("third");
    screen_->SetFocus(third.get());
    EXPECT_FALSE(third->IsFocused()) << "a view-only box takes no focus";
    screen_->SetFocus(first.get());
    ASSERT_TRUE(first->IsFocused());
    // The typed letter only moves the focus. It is not entered in either box, as the unchanged
    // texts below show.
    TypeAscii("z");
    EXPECT_TRUE(second->IsFocused());
    EXPECT_FALSE(first->IsFocused());
    EXPECT_EQ("view", first->GetText());
    EXPECT_EQ("edit", second->GetText());
    // Tab goes on to the next box in mode 2 (the same one, the only one) and selects its text.
    screen_->SetFocus(first.get());
    Tap(SDL_SCANCODE_TAB);
    EXPECT_TRUE(second->IsFocused());
    EXPECT_EQ(Point(0, 0), second->GetAnchor());
    // "edit" has 4 characters, so the selection from 0 to 4 is its whole text.
    EXPECT_EQ(Point(4, 0), second->GetCursor());
    second->SetVisible(false);
    EXPECT_FALSE(second->IsFocused()) << "hiding drops the focus";
}

TEST_F(EditBoxInputTest, TabGoesForwardAndShiftTabBackAmongTheEditableBoxes)
{
    OpenBoxes("<editbox name=\"a\" width=\"60\"><position><y>-30</y></position></editbox>"
              "<editbox name=\"b\" width=\"60\"/>"
              "<editbox name=\"c\" width=\"60\"><position><y>30</y></position></editbox>",
              "a");
    screen_->SetFocus(Box("a").get());
    // The flag stands for Shift. The third step wraps from the last box to the first, and the
    // fourth wraps back from the first to the last.
    const std::vector<std::pair<bool, const char*>> steps = {{false, "b"}, {false, "c"}, {false, "a"}, {true, "c"}};
    for (const auto& step : steps) {
        if (step.first) Chord(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_TAB);
        else Tap(SDL_SCANCODE_TAB);
        EXPECT_TRUE(Box(step.second)->IsFocused()) << step.second;
        // The screen keeps its own record of the focused box, which has to agree with the box's
        // own answer.
        EXPECT_EQ(GUIBaseObjectPtr(Box(step.second).get()), screen_->GetFocusedEditBox());
    }
}

TEST_F(EditBoxInputTest, AFocusedBoxThatStopsBeingEditableHandsTheFocusOn)
{
    OpenBoxes(SingleLine("one") + "<editbox name=\"two\" width=\"60\"><position><y>30</y></position></editbox>", "one");
    GUIEditBoxPtr one = Box("one"), two = Box("two");
    screen_->SetFocus(one.get());
    // Disabled through the root component rather than the box, and the result is read only after a
    // frame of 11 ms.
    one->GetRootComponent()->SetEnabled(false);
    Frame({}, 11);
    EXPECT_FALSE(one->IsFocused());
    EXPECT_TRUE(two->IsFocused());
}

// --- the language's fonts ---

// A second language whose first two fonts have red glyphs for the code page's
// upper half (192 to 255) and white ones elsewhere.
class RussianFontTest : public EditBoxInputTest {
protected:
    void SetUp() override
    {
        EditBoxInputTest::SetUp();
        // A texture of 32 × 16 pixels, white on the left and red from x 16 on. Which half a glyph
        // is cut from then shows as its colour in a probe.
        std::vector<uint32_t> pixels(32 * 16, 0xFFFFFFFFu);
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x) pixels[static_cast<size_t>(y * 32 + x)] = 0xFFFF0000u;
        enginetest::WritePng(WindowEnvironment::Folder().DataFile("cyrillic.png"), 32, 16, pixels);
        std::string font = "<font height=\"10\"><texture>/cyrillic.png</texture>";
        // Without an x these glyphs come from the white left half. The cells are 6 × 10 as in the
        // window's own font, so CellCentre stays valid after a language change.
        for (int id = 32; id < 127; ++id)
            font += "<character id=\"" + std::to_string(id) + "\" width=\"6\" height=\"10\"/>";
        // x 16 is the start of the red half, so a red pixel proves that a character from 192 to
        // 255 was drawn with this font.
        for (int id = 192; id < 256; ++id)
            font += "<character id=\"" + std::to_string(id) + "\" x=\"16\" width=\"6\" height=\"10\"/>";
        WindowEnvironment::Write("cyrillic.xml", font + "</font>");
        WindowEnvironment::Write("language/russian-1251.xml", "<hierarchy><font1>/cyrillic.xml</font1><font2>/cyrillic.xml</font2></hierarchy>");
        LocaleManager& locale = *Singleton<LocaleManager>::Instance();
        // Run after the language file is written, since the search has to find that file before
        // the language can be loaded by name.
        ASSERT_TRUE(locale.FindLanguages());
    }
    void TearDown() override
    {
        // The loaded language belongs to a singleton and would otherwise stay Russian for the
        // tests that follow.
        Singleton<LocaleManager>::Instance()->LoadLanguage("english");
        EditBoxInputTest::TearDown();
    }
    // ASSERT_TRUE needs a function that returns void, and it ends only this helper, not the test
    // that calls it.
    static void UseRussian() { ASSERT_TRUE(Singleton<LocaleManager>::Instance()->LoadLanguage("russian")); }
};

TEST_F(RussianFontTest, CyrillicTypedAsTextInputShowsIn1251Glyphs)
{
    // Loaded before the box is opened, so the box starts with the Russian font and no font change
    // is involved.
    UseRussian();
    GUIEditBoxPtr box = OpenFocused(SingleLine());
    Type({"\xD0\x96", "\xD0\xB6", "z"});  // "Жжz"
    // Each Cyrillic letter arrives as two UTF-8 bytes and is stored as one byte of 1251: C6 and
    // E6, or 198 and 230, both in the font's red range.
    EXPECT_EQ("\xC6\xE6z", box->GetText());
    ExpectProbes(DrawnFrame(),
                 {{CellCentre(0), 60, kRedGlyph, "first letter"},
                  {CellCentre(1), 60, kRedGlyph, "second letter"},
                  {CellCentre(2), 60, qvtest::kWhite, "latin letter"},
                  {CellCentre(4), 60, kNavy, "after the text"}},
                 "cyrillic");
}

TEST_F(RussianFontTest, AMaskedBoxShowsOneMaskGlyphPerCharacterAndRefusesCopyAndCut)
{
    UseRussian();
    // The hidden characters have red glyphs and the mask "*" a white one, so white probes show
    // that the mask is drawn in place of the text.
    GUIEditBoxPtr box = OpenFocused(SingleLine("box", "maskingchar=\"*\""), "\xC6\xC6\xC6");
    ExpectProbes(DrawnFrame(),
                 {{CellCentre(0), 60, qvtest::kWhite, "mask 1"},
                  {CellCentre(2), 60, qvtest::kWhite, "mask 3"},
                  {CellCentre(3), 60, kNavy, "after three"}},
                 "masked");
    // Has to survive all three chords: a refused copy leaves the clipboard alone, unlike a copy
    // without a selection, which empties it.
    SDL_SetClipboardText("before");
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_A);
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_C);
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_X);
    Chord(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_DELETE);
    EXPECT_EQ("before", ClipboardUtf8());
    EXPECT_EQ("\xC6\xC6\xC6", box->GetText());
    // Asked directly, it refuses the same.
    box->SelectAll();
    EXPECT_FALSE(box->Copy());
    box->Cut();
    EXPECT_EQ("before", ClipboardUtf8());
    EXPECT_EQ("\xC6\xC6\xC6", box->GetText());
    // By word goes to the line's ends.
    Chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_LEFT);
    EXPECT_EQ(Point(0, 0), box->GetCursor());
}

TEST_F(RussianFontTest, ALanguageFontChangeReLaysTheBoxOutWithinTenMillisecondsAndLogsOnce)
{
    // The text has a character whose glyph is red only in the Russian font, so the same pixel
    // turns from white to red once the box uses the new font.
    GUIEditBoxPtr box = OpenFocused(SingleLine(), "\xC6z");
    ExpectProbes(DrawnFrame(), {{CellCentre(0), 60, qvtest::kWhite, "english font"}}, "before");
    // Starts capturing before the language changes, so the message of the change itself is
    // included.
    qvtest::LogCapture log;
    UseRussian();
    const IntrusivePtr<Font> russian = Singleton<LocaleManager>::Instance()->GetFont(0);
    // One frame of 11 ms is just longer than the ten milliseconds the box may take to notice the
    // new font.
    ExpectProbes(DrawnFrame({}, 11), {{CellCentre(0), 60, kRedGlyph, "russian font"}}, "after");
    EXPECT_EQ(russian, box->GetFont());
    // Further frames with the same font must not log again; a box that compared with a stale font
    // would repeat the line.
    Frame({}, 11);
    Frame({}, 11);
    int lines = 0;
    for (const std::string& line : log.TextsAt(LOG_LEVEL_INFO))
        if (line == "* GUIEditBox: font changing detected! Updated.") ++lines;
    EXPECT_EQ(1, lines);
    EXPECT_EQ("\xC6z", box->GetText());
}

TEST_F(RussianFontTest, ALanguageFontChangeKeepsIconsAndLeavesNothingToUndo)
{
    LoadStarIcons();
    GUIEditBoxPtr box = OpenFocused(SingleLine("box", "enableicons=\"1\""), "a#{star}b");
    // "a", the icon and "b": the icon's code counts as one chunk.
    ASSERT_EQ(3, box->GetLines()[0]->Count());
    UseRussian();
    Frame({}, 11);
    ASSERT_EQ(Singleton<LocaleManager>::Instance()->GetFont(0), box->GetFont());
    const GUIEditBox::Line& line = *box->GetLines()[0];
    // Laying the line out again from plain text would lose the icon, so the count, the kind and
    // the markup are checked after the change.
    ASSERT_EQ(3, line.Count());
    EXPECT_EQ(GUIEditBox::kIcon, line.chunks[1]->kind);
    std::string markup;
    box->GetText(markup, false, true);
    EXPECT_EQ("a#{star}b", markup);
    // The new layout is not recorded as an edit, so undo cannot bring back a state measured in the
    // old font.
    EXPECT_TRUE(box->GetUndoList().empty());
    // Drawn as before: "a", the 8 px icon, "b" from x 14.
    ExpectProbes(DrawnFrame(),
                 {{CellCentre(0), 60, qvtest::kWhite, "a"},
                  {24, 60, qvtest::kWhite, "the icon"},
                  {36, 60, qvtest::kWhite, "b"},
                  {45, 60, kNavy, "after the text"}},
                 "icons kept");
}

TEST_F(RussianFontTest, ALanguageFontChangeKeepsEveryChunkAndOnlyMeasuresItAgain)
{
    LoadStarIcons();
    GUIEditBoxPtr box = OpenFocused(
        R"(<editbox name="box" width="120" height="52" multiline="1" enableformat="1" enableicons="1"/>)");
    // Typed, these read as a colour code and an icon's opening, and stay characters.
    TypeAscii("a#{!0xFFFF0000}b#{star");
    // 1 for "a", 14 for the colour code, 1 for "b" and 6 for "#{star". Loading the text again from
    // markup would turn the code into a colour, which is what the comparison below would catch.
    ASSERT_EQ(22, box->GetLines()[0]->Count());
    // More edits: a line of slot 1's font with green text and a green icon, the
    // "a" deleted, a character the first font has no glyph for.
    box->InsertText("\n#[@1]#{!0xFF00FF00}g#{star}h\n", 0);
    box->SelectRange(Point(0, 0), Point(1, 0));
    box->DeleteSelection();
    box->SetCursor(Point(1000, 0), false);
    box->InsertText("\xC6", 0);
    // A description of the chunks before the change, to be matched exactly after it.
    const std::string before = DescribeChunks(*box);
    ASSERT_EQ(GUIEditBox::kIcon, box->GetLines()[1]->chunks[1]->kind);

    UseRussian();
    Frame({}, 11);
    const LocaleManager& locale = *Singleton<LocaleManager>::Instance();
    // Makes sure the box has really taken the new font; without the change the comparison below
    // would pass without testing anything.
    ASSERT_EQ(locale.GetFont(0), box->GetFont());
    EXPECT_EQ(before, DescribeChunks(*box));
    EXPECT_EQ(locale.GetFont(1), box->GetLines()[1]->font) << "the line's own font is its slot's in the new language";
    // Deleting the "a" and appending one character leaves 22 chunks of 6 px, 132 in total.
    EXPECT_FLOAT_EQ(22 * 6, box->GetLines()[0]->width) << "measured in the new font, which has the last glyph";
    EXPECT_TRUE(box->GetUndoList().empty());
    // The chain goes on: undo takes only what came after the change.
    box->InsertText("z", 0);
    box->Undo();
    // The first undo removes the "z". The second finds nothing older and has to leave the chunks
    // as they are.
    box->Undo();
    EXPECT_EQ(before, DescribeChunks(*box));
}

// --- the input popup ---

std::string popupResult;
int popupYes = 0;
// Reads the text from the popup during the callback, while the screen that is passed in is still
// at hand. The counter shows whether Yes was reported more than once.
void OnPopupYes(const GUIScreenPtr& screen)
{
    ++popupYes;
    popupResult = IntrusivePtrCast<PopupScreen>(screen)->GetResultText();
}

// The launcher's input popup file in its kind's place while a test runs.
class InputPopupTest : public EditBoxInputTest {
protected:
    void SetUp() override
    {
        EditBoxInputTest::SetUp();
        screentest::CopyLauncherFile("gui/screen-input.xml");
        // The table of popup files is global, so its entry is kept for TearDown to put back.
        saved_ = PopupScreenFiles[PopupScreen::kInput];
        PopupScreenFiles[PopupScreen::kInput] = "/gui/screen-input.xml";
        popupYes = 0;
        popupResult.clear();
    }
    void TearDown() override
    {
        PopupScreenFiles[PopupScreen::kInput] = saved_;
        EditBoxInputTest::TearDown();
    }
    // Sets the callback before the screen is added, then runs two frames, so that the tests can
    // check the focus and type as soon as they have the popup.
    static IntrusivePtr<PopupScreen> Show(const std::string& text)
    {
        IntrusivePtr<PopupScreen> popup(new PopupScreen(PopupScreen::kInput, text));
        popup->yesCallback = &OnPopupYes;
        Singleton<GUIManager>::Instance()->AddScreen(popup, 0, true);
        Frame({});
        Frame({});
        return popup;
    }
    std::string saved_;
};

TEST_F(InputPopupTest, YesReturnsTheEditBoxText)
{
    IntrusivePtr<PopupScreen> popup = Show("name");
    ASSERT_TRUE(popup->GetEditBox());
    EXPECT_TRUE(popup->GetEditBox()->IsFocused());
    // Goes behind "name", so the popup's initial text leaves the cursor at its end.
    TypeAscii("!");
    EXPECT_EQ("name!", popup->GetEditBox()->GetText());
    ClickAt(30, 110);
    // Time for the popup to answer the click; the result is read only afterwards, and the count of
    // 1 rules out a second call in these frames.
    Frame({}, 100);
    Frame({}, 100);
    EXPECT_EQ(1, popupYes);
    EXPECT_EQ("name!", popupResult);
}

TEST_F(InputPopupTest, WithoutTextItsEmptyFieldHasTheFocus)
{
    // An empty text must still give the popup its edit box, focused without a click.
    IntrusivePtr<PopupScreen> popup = Show("");
    ASSERT_TRUE(popup->GetEditBox());
    EXPECT_TRUE(popup->GetEditBox()->IsFocused());
    TypeAscii("ok");
    EXPECT_EQ("ok", popup->GetEditBox()->GetText());
}

}  // namespace
}  // namespace widgettest
