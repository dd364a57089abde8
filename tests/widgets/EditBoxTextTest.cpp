// The edit box's text model: line breaks, charset, maximum length, colour and
// pen codes, icons made of their codes, undo and redo, word moves, lengths.
#include <gtest/gtest.h>

#include "EditBoxTestSupport.h"
#include "core/Singleton.h"
#include "gui/Clipboard.h"

namespace widgettest {
namespace {

const char* const kMultiLine = R"(<editbox name="box" width="120" height="52" multiline="1"/>)";
const char* const kSingleLine = R"(<editbox name="box" width="120"/>)";

// Gives the text line by line without the breaks between lines. An empty box still holds one line,
// so it gives one empty string and not an empty vector, which is why the row of refused letters
// expects {""}.
std::vector<std::string> LinesOf(const GUIEditBox& box)
{
    std::vector<std::string> lines;
    for (const GUIEditBox::LinePtr& line : box.GetLines()) {
        std::string text;
        line->GetText(text, 0, line->Count(), false);
        lines.push_back(text);
    }
    return lines;
}

class EditBoxTextTest : public EditBoxTest {};

// The element's box is given the present text by SetText, then the inserted text by InsertText,
// and must end up with these lines.
struct InsertCase {
    const char* name;
    const char* element;
    const char* present;
    const char* inserted;
    std::vector<std::string> lines;
};

// CR LF and LF CR are one break each, so the first row's text has three breaks and four lines. In
// the row with a code, 8 of 10 places are taken and the code alone is 14 characters long: it does
// not fit in the 2 that are left, and the letters after it are not taken in its place.
const std::vector<InsertCase> kInsertCases = {
    {"CR LF, CR and LF CR each break a multi-line box's line", kMultiLine, "", "a\r\nb\rc\n\rd", {"a", "b", "c", "d"}},
    {"a single-line box drops the breaks", kSingleLine, "", "a\r\nb\rc\n\rd", {"abcd"}},
    {"a charset of digits drops the letters", R"(<editbox name="box" width="120" charset="0123456789"/>)", "",
     "a1b2c", {"12"}},
    {"a charset of digits refuses letters alone", R"(<editbox name="box" width="120" charset="0123456789"/>)", "",
     "abc", {""}},
    {"maximum 10 with 8 present takes 2 of 3 letters", R"(<editbox name="box" width="120" maxtextlength="10"/>)",
     "abcdefgh", "xyz", {"abcdefghxy"}},
    {"maximum 10 with 8 present takes nothing of a code and two letters",
     R"(<editbox name="box" width="120" maxtextlength="10" enableformat="1"/>)", "abcdefgh", "#{!0xFFFF0000}xy",
     {"abcdefgh"}},
    {"a full box takes nothing", R"(<editbox name="box" width="120" maxtextlength="8"/>)", "abcdefgh", "x",
     {"abcdefgh"}},
};

TEST_F(EditBoxTextTest, InsertedTextIsSplitFilteredAndCut)
{
    for (const InsertCase& c : kInsertCases) {
        SCOPED_TRACE(c.name);
        GUIEditBoxPtr box = OpenBoxes(c.element);
        ASSERT_TRUE(box);
        box->SetText(c.present);
        // SetText leaves the cursor behind the text, so the insertion follows it: abcdefgh and xyz
        // give abcdefghxy at a maximum of 10.
        box->InsertText(c.inserted, 0);
        EXPECT_EQ(c.lines, LinesOf(*box));
        // Rows open screens of the same name, so this one goes before the next is opened.
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// A limit of 60: a text that fits is kept whole, an opening without its closing
// included; only a longer one is cut, and the cut falls before such an opening.
struct LimitCase {
    const char* name;
    const char* element;
    const char* pastedAfter;  // the text is pasted after this one; without it, set
    std::string text;
    std::vector<std::string> lines;
};

const char* const kLimited = R"(<editbox name="box" width="120" maxtextlength="60"/>)";
const char* const kLimitedMultiLine =
    R"(<editbox name="box" width="120" height="52" multiline="1" maxtextlength="60"/>)";

// In the last row 50 + 3 + 20 = 73 bytes meet a limit of 60. A cut at 60 would keep the opening
// and seven c after it; it goes back to before the opening instead, so 50 remain.
const std::vector<LimitCase> kLimitCases = {
    {"an opening without its closing", kLimited, nullptr, "a#{b", {"a#{b"}},
    {"an opening in the middle", kLimited, nullptr, "price #{5 each", {"price #{5 each"}},
    {"a line code's opening", kLimited, nullptr, "a#[b", {"a#[b"}},
    {"nothing but an opening", kLimited, nullptr, "#{st", {"#{st"}},
    {"an opening pasted after x", kLimited, "x", "a#{b", {"xa#{b"}},
    {"an opening in the first of two lines", kLimitedMultiLine, nullptr, "one #{ two\nthree", {"one #{ two", "three"}},
    {"73 bytes are cut before their opening", kLimited, nullptr, std::string(50, 'a') + "#{b" + std::string(20, 'c'),
     {std::string(50, 'a')}},
};

TEST_F(EditBoxTextTest, ALimitCutsOnlyATextThatDoesNotFitAndNeverAfterAnOpening)
{
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        GUIEditBoxPtr box = OpenBoxes(c.element);
        ASSERT_TRUE(box);
        if (c.pastedAfter) {
            box->SetText(c.pastedAfter);
            // Both forms of the clipboard, plain and formatted, get the same text, so the row does
            // not depend on which of them Paste reads.
            SetClipboardText(c.text, c.text);
            box->Paste();
        } else {
            box->SetText(c.text);
        }
        EXPECT_EQ(c.lines, LinesOf(*box));
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

struct ColourCase {
    const char* name;
    bool format;
    std::vector<uint32_t> colours;
    const char* markup;
};

TEST_F(EditBoxTextTest, ColourCodesColourTheChunksOnlyWithFormatOn)
{
    // The empty code #{!} goes back to the box's text colour, here 0xFF00FF00. The markup writes
    // that change out as a full colour code, so the text read back is not the text that was set,
    // though it stands for the same chunks.
    const std::vector<ColourCase> cases = {
        {"format on: three red and one in the text colour", true,
         {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u}, "#{!0xFFFF0000}abc#{!0xFF00FF00}d"},
        {"format off: the codes vanish", false, {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u}, "abcd"},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        GUIEditBoxPtr box = OpenBoxes(std::string(R"(<editbox name="box" width="120" textcolor="0xFF00FF00" )") +
                                      "enableformat=\"" + (c.format ? "1" : "0") + "\"/>");
        box->SetText("#{!0xFFFF0000}abc#{!}d");
        const GUIEditBox::Line& line = *box->GetLines()[0];
        // Codes take no chunk of their own: only a, b, c and d are counted, whether the format is
        // on or off.
        ASSERT_EQ(4, line.Count());
        std::vector<uint32_t> colours;
        for (const GUIEditBox::ChunkPtr& chunk : line.chunks) colours.push_back(chunk->colour);
        EXPECT_EQ(c.colours, colours);
        std::string markup;
        box->GetText(markup, false, true);
        EXPECT_EQ(c.markup, markup);
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

TEST_F(EditBoxTextTest, APenCodeSetsWhereItsChunkStarts)
{
    GUIEditBoxPtr box = OpenBoxes(R"(<editbox name="box" width="120" enableformat="1"/>)");
    box->SetText("a#{^30}b");
    const GUIEditBox::Line& line = *box->GetLines()[0];
    // XAt(1) is the end of a, one cell of 6. The pen puts b at 30 and not at 6, so b ends at 30 +
    // 6 = 36.
    EXPECT_FLOAT_EQ(6, line.XAt(1));
    EXPECT_FLOAT_EQ(36, line.XAt(2));
    std::string markup;
    box->GetText(markup, false, true);
    EXPECT_EQ("a#{^30}b", markup);
}

TEST_F(EditBoxTextTest, LengthCountsMarkupAndTwoPerBreak)
{
    GUIEditBoxPtr box = OpenBoxes(kMultiLine);
    box->SetText("ab\r\nc");
    // Two letters, two for the break and one letter: 2 + 2 + 1 = 5.
    EXPECT_EQ(5, box->GetTextLength());
}

// The test set's "star" icon.
class EditBoxIconTest : public EditBoxTextTest {
protected:
    // The icons are loaded before any code is typed, since a code whose name is not known stays
    // text. The focus is needed because TypeAscii sends its characters through the window's queue
    // and not to a box.
    void SetUp() override
    {
        EditBoxTextTest::SetUp();
        LoadStarIcons();
        box_ = OpenBoxes(R"(<editbox name="box" width="120" enableicons="1"/>)");
        box_->SetFocused(true);
    }
    GUIEditBoxPtr box_;
};

TEST_F(EditBoxIconTest, ATypedIconCodeBecomesOneChunkThatOnlyAFormattedCopyKeeps)
{
    TypeAscii("a#{star}");
    const GUIEditBox::Line& line = *box_->GetLines()[0];
    // Eight characters were typed, but the closing brace turned the seven of the code into one
    // chunk.
    ASSERT_EQ(2, line.Count());
    EXPECT_EQ(GUIEditBox::kIcon, line.chunks[1]->kind);
    // The cursor counts chunks, so it stands at 2 behind the icon and not at 8.
    EXPECT_EQ(Point(2, 0), box_->GetCursor());
    box_->SelectAll();
    ASSERT_TRUE(box_->Copy());
    EXPECT_EQ("a", GetClipboardText(false));
    EXPECT_EQ("a#{star}", GetClipboardText(true));
}

TEST_F(EditBoxIconTest, UndoTurnsAnIconBackIntoItsCodeBeforeItRemovesEarlierText)
{
    TypeAscii("ab#{star}");
    ASSERT_EQ(3, box_->GetLines()[0]->Count());
    // Making the icon is an undo step of its own, on top of the step that typed the closing brace.
    // The first undo therefore gives back the whole code as letters, and the next two take the
    // brace and the r.
    const std::vector<std::string> afterEachUndo = {"ab#{star}", "ab#{star", "ab#{sta"};
    for (const std::string& expected : afterEachUndo) {
        box_->Undo();
        EXPECT_EQ(expected, box_->GetText());
    }
    // Redo makes the icon again where its code stood.
    for (int i = 0; i < 3; ++i) box_->Redo();
    EXPECT_EQ(3, box_->GetLines()[0]->Count());
    EXPECT_EQ(GUIEditBox::kIcon, box_->GetLines()[0]->chunks[2]->kind);
}

TEST_F(EditBoxIconTest, AnUnknownNameOrAnOpeningThatIsNotACodeStaysText)
{
    // Only "#{" opens a code: a name after anything else is text, copied as typed.
    for (const std::string typed : {"#{moon}", "#xstar}", "#}star}", "#x{star}"}) {
        SCOPED_TRACE(typed);
        box_->SetText("");
        TypeAscii(typed);
        // One chunk per character shows that no part of the text became an icon.
        EXPECT_EQ(static_cast<int32_t>(typed.size()), box_->GetLines()[0]->Count());
        EXPECT_EQ(typed, box_->GetText());
        box_->SelectAll();
        ASSERT_TRUE(box_->Copy());
        EXPECT_EQ(typed, GetClipboardText(true));
        // Selecting and copying leave no undo step, so this undo meets the last typed character:
        // #{moon} becomes #{moon without its brace.
        box_->Undo();
        EXPECT_EQ(typed.substr(0, typed.size() - 1), box_->GetText()) << "undo takes the last character";
    }
}

TEST_F(EditBoxIconTest, UndoAndRedoOfADeletedIconGiveBackEachTextExactly)
{
    struct Case {
        Point from, to;
        const char* afterDelete;
    };
    // In "ab", the icon, "c": the icon alone, and the icon with the letter before it.
    const Case cases[] = {{Point(2, 0), Point(3, 0), "abc"}, {Point(1, 0), Point(3, 0), "ac"}};
    // Positions count chunks: a is 0, b is 1, the icon is 2 and c is 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterDelete);
        box_->SetText("");
        TypeAscii("ab#{star}c");
        ASSERT_EQ(4, box_->GetLines()[0]->Count());
        box_->SelectRange(c.from, c.to);
        box_->DeleteSelection();
        auto markup = [this] {
            std::string text;
            box_->GetText(text, false, true);
            return text;
        };
        EXPECT_EQ(c.afterDelete, markup());
        // The second round checks that an undo followed by a redo leaves the record as usable as
        // it was.
        for (int round = 0; round < 2; ++round) {
            box_->Undo();
            EXPECT_EQ("ab#{star}c", markup());
            // The markup would read the same if the code had come back as letters, but that would
            // be ten chunks and not four.
            ASSERT_EQ(4, box_->GetLines()[0]->Count()) << "the icon comes back as an icon";
            EXPECT_EQ(GUIEditBox::kIcon, box_->GetLines()[0]->chunks[2]->kind);
            box_->Redo();
            EXPECT_EQ(c.afterDelete, markup());
        }
    }
}

TEST_F(EditBoxTextTest, UndoAndRedoReplayEditsAndTypingDropsTheRedo)
{
    GUIEditBoxPtr box = OpenBoxes(kSingleLine);
    // One InsertText is one undo step, however many characters it brings, so a single undo empties
    // the box.
    box->InsertText("abc", 0);
    box->Undo();
    EXPECT_EQ("", box->GetText());
    box->Redo();
    EXPECT_EQ("abc", box->GetText());
    box->SelectRange(Point(1, 0), Point(2, 0));
    box->DeleteSelection();
    EXPECT_EQ("ac", box->GetText());
    box->Undo();
    EXPECT_EQ("abc", box->GetText());
    box->Undo();
    // Two undone steps, the insertion of abc and the deletion of b, wait for a redo here. The new
    // insertion drops both, so the redo after it changes nothing and the list holds one record, at
    // index 0.
    box->InsertText("x", 0);
    box->Redo();
    EXPECT_EQ("x", box->GetText());
    EXPECT_EQ(0, box->GetUndoIndex());
    EXPECT_EQ(1u, box->GetUndoList().size());
}

TEST_F(EditBoxTextTest, WordMovesStopAtEachRunStart)
{
    GUIEditBoxPtr box = OpenBoxes(kSingleLine);
    box->SetText("two, words");
    // From the end at 10 the stops are the w at 5, the comma at 3 and the start. The space at 4 is
    // passed over, and a move at the start stays there.
    const std::vector<int32_t> leftStops = {5, 3, 0, 0};
    for (int32_t stop : leftStops) {
        box->MoveCursorByChar(true, true, false);
        EXPECT_EQ(stop, box->GetCursor().x);
    }
    // The first argument now asks for moves to the right: from 0 to the comma, to the w, then to
    // the end of the text.
    const std::vector<int32_t> rightStops = {3, 5, 10};
    for (int32_t stop : rightStops) {
        box->MoveCursorByChar(false, true, false);
        EXPECT_EQ(stop, box->GetCursor().x);
    }
}

TEST_F(EditBoxTextTest, CyrillicLettersAreWordCharacters)
{
    GUIEditBoxPtr box = OpenBoxes(kSingleLine);
    box->SetText("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0");
    // Six letters, a space and three letters, one byte each: a move left from 10 passes the last
    // three and stops at 7.
    box->MoveCursorByChar(true, true, false);
    EXPECT_EQ(7, box->GetCursor().x);
}

TEST_F(EditBoxTextTest, SelectionAcrossLinesDeletesAndJoins)
{
    GUIEditBoxPtr box = OpenBoxes(kMultiLine);
    box->SetText("abc\r\ndef\r\nghi");
    // The selection runs backwards, from the third line up to the first. It takes bc, def, gh and
    // both breaks, so a and i join, and the cursor ends at the earlier of the two positions.
    box->SelectRange(Point(2, 2), Point(1, 0));
    box->DeleteSelection();
    EXPECT_EQ(std::vector<std::string>{"ai"}, LinesOf(*box));
    EXPECT_EQ(Point(1, 0), box->GetCursor());
    box->Undo();
    EXPECT_EQ((std::vector<std::string>{"abc", "def", "ghi"}), LinesOf(*box));
}

TEST_F(EditBoxTextTest, HistoryAndSubstitutionsWorkOnceFilled)
{
    GUIEditBoxPtr box = OpenBoxes(R"(<editbox name="box" width="120" enablesubstitution="1" enableformat="1"/>)");
    // The history is shared by the program's edit boxes and not kept in this one. The first step
    // back shows the last entry.
    GetEditBoxInputHistory() = EditBoxInputHistory{1, {"first", "#{!red}second"}};
    box->HistoryPrevious();
    EXPECT_EQ("#{!red}second", box->GetText());
    box->HistoryPrevious();
    EXPECT_EQ("first", box->GetText());
    box->HistoryNext();
    EXPECT_EQ("#{!red}second", box->GetText());
    // The shared history is emptied again so that later tests do not find these entries. The
    // checks above are EXPECT and not ASSERT, so a failed one still gets here.
    GetEditBoxInputHistory() = EditBoxInputHistory();

    // The replacement happens while typing: the closing parenthesis completes the key, and its two
    // characters give way to the word.
    GetEditBoxSubstitutions()[":)"] = "smile";
    box->SetText("");
    box->SetFocused(true);
    TypeAscii("a:)");
    EXPECT_EQ("asmile", box->GetText());
    GetEditBoxSubstitutions().clear();
}

}  // namespace
}  // namespace widgettest
