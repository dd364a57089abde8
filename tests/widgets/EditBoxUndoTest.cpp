// The edit box's undo and redo give back each state the box held, chunk for
// chunk, whatever its length limit; an insertion never takes the length over
// the limit. Rows of cases, then random chains of typing, icons, deletions,
// cuts and pastes in each kind of box, with fixed seeds.
//
// Index: the chain checker; undo and redo rows; the limit's rows and a
// replacement over the limit; random chains.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "EditBoxTestSupport.h"
#include "gui/Clipboard.h"

namespace widgettest {
namespace {

// --- the chain checker ---

std::string MarkupOf(const GUIEditBox& box)
{
    std::string text;
    // With the last argument true the codes are written out and a break becomes CR LF. This is the
    // form whose size the length limit is measured against.
    box.GetText(text, false, true);
    return text;
}

// The markup alone cannot tell an icon from the letters of its code, as both read #{star}. The
// description of the chunks does: one icon chunk against seven characters.
std::string StateOf(const GUIEditBox& box) { return MarkupOf(box) + "\n" + DescribeChunks(box); }

// The states a box passes through, each under the undo index it left; undoing
// everything must pass them again backwards, redoing everything forwards.
class EditChain {
public:
    // Create it after the starting text is set, as the state at this moment is the one that a full
    // undo must reach. The box must outlive the chain. A limit of 0 means none.
    EditChain(GUIEditBox& box, int32_t limit) : box_(box), limit_(limit) { Record("start"); }

    // After each edit.
    void Record(const std::string& edit)
    {
        if (limit_ > 0) {
            EXPECT_LE(box_.GetTextLength(), limit_) << "after " << edit << ": " << MarkupOf(box_);
        }
        const std::string state = StateOf(box_);
        const int32_t index = box_.GetUndoIndex();
        // An unchanged index means that the edit left no undo record, as when an empty selection
        // is deleted or a paste finds no room. The text must then be unchanged too, and no new
        // state is stored.
        if (!states_.empty() && states_.back().index == index) {
            EXPECT_EQ(states_.back().state, state) << edit << " changed the text without an undo record";
            // After a mismatch the newer state is kept, so that the later comparisons do not fail
            // over the same change again.
            states_.back().state = state;
            return;
        }
        states_.push_back({index, state, edit});
    }

    // Undo all, then redo all; true when every state came back.
    bool UndoAndRedoAll()
    {
        bool same = true;
        // Starts with the newest state, where nothing is undone yet, and ends with the start.
        for (size_t k = states_.size(); k-- > 0;) {
            // One edit can leave several records: typing bc leaves one per character, and a
            // completed icon code adds another. The steps go on until the index stored for that
            // state is reached.
            while (box_.GetUndoIndex() > states_[k].index) {
                const int32_t before = box_.GetUndoIndex();
                box_.Undo();
                // A step that leaves the index where it was would keep this loop running for ever.
                if (box_.GetUndoIndex() == before) return Fail("undo did not move");
            }
            // Compare stands first so that it also runs after an earlier mismatch, and every state
            // that differs is reported.
            same = Compare(k, "undone back to") && same;
        }
        // The undo ended at state 0, so the redo begins with the state after it.
        for (size_t k = 1; k < states_.size(); ++k) {
            while (box_.GetUndoIndex() < states_[k].index) {
                const int32_t before = box_.GetUndoIndex();
                box_.Redo();
                if (box_.GetUndoIndex() == before) return Fail("redo did not move");
            }
            same = Compare(k, "redone up to") && same;
        }
        return same;
    }

    size_t Steps() const { return states_.size() - 1; }

private:
    struct State {
        // The box's undo index right after the edit. It is -1 while there is no record to undo.
        int32_t index;
        std::string state;
        std::string edit;
    };
    bool Compare(size_t k, const char* how)
    {
        const std::string now = StateOf(box_);
        EXPECT_EQ(states_[k].state, now) << how << " step " << k << " (" << states_[k].edit << ")";
        return now == states_[k].state;
    }
    // Reports the failure and returns false in one expression, for callers that return bool.
    // ADD_FAILURE does not end the test, so its remaining rows or seeds still run.
    static bool Fail(const char* what)
    {
        ADD_FAILURE() << what;
        return false;
    }

    GUIEditBox& box_;
    const int32_t limit_;
    std::vector<State> states_;
};

class EditBoxUndoTest : public EditBoxTest {
protected:
    void SetUp() override
    {
        EditBoxTest::SetUp();
        LoadStarIcons();
        // The handler is registered under the name go, so the code #{:go} becomes a link in a box
        // with enablelinks.
        Singleton<LinkManager>::Instance()->RegisterHandler("go", IntrusivePtr<LinkHandler>(new CountingLink));
    }
    GUIEditBoxPtr OpenFocused(const std::string& attributes)
    {
        GUIEditBoxPtr box = OpenBoxes("<editbox name=\"box\" width=\"120\" height=\"52\" " + attributes + "/>");
        EXPECT_TRUE(box);
        // Typed text and keys go through the window's queue, so the box must have the screen's
        // focus before TypeAscii or Tap can reach it.
        screen_->SetFocus(box.get());
        return box;
    }
    static void Delete(GUIEditBox& box, Point from, Point to)
    {
        box.SelectRange(from, to);
        box.DeleteSelection();
    }
};

// --- undo and redo rows ---

struct ChainRow {
    const char* name;
    const char* attributes;
    int32_t limit;
    const char* text;
    // Each edit has a name for the failure messages. Edits that type ignore their argument, since
    // their text reaches the box through the window.
    std::vector<std::pair<const char*, std::function<void(GUIEditBox&)>>> edits;
};

TEST_F(EditBoxUndoTest, UndoAndRedoGiveBackEachStateWithItsColoursAndKinds)
{
    const char* const formatted = R"(enableformat="1")";
    const char* const icons = R"(enableformat="1" enableicons="1")";
    // A colour code is 14 characters, so the first text fills its limit: 14 + 2 = 16. Deleting b
    // leaves room for 1, while b with its colour is 15 long, so an undo held to the room would
    // lose it. The second text is 14 + 1 + 7 = 22. In the third row ab, a break and cd would be 6,
    // so the set text is already cut after c, and that c is what is deleted.
    const std::vector<ChainRow> rows = {
        {"limit 16: a deleted b comes back though its record is longer than the room",
         R"(enableformat="1" maxtextlength="16")", 16, "#{!0xFFFF0000}ab",
         {{"delete b", [](GUIEditBox& b) { Delete(b, Point(1, 0), Point(2, 0)); }}}},
        {"limit 22: a deleted icon comes back", R"(enableformat="1" enableicons="1" maxtextlength="22")", 22,
         "#{!0xFFFF0000}a#{star}", {{"delete the icon", [](GUIEditBox& b) { Delete(b, Point(1, 0), Point(2, 0)); }}}},
        {"multi-line limit 5: a deleted second line comes back whole", R"(multiline="1" maxtextlength="5")", 5,
         "ab\ncd", {{"delete line 2", [](GUIEditBox& b) { Delete(b, Point(0, 1), Point(1000, 1)); }}}},
        {"a typed character keeps the colour it was typed in", formatted, 0, "#{!0xFFFF0000}a",
         {{"type b", [](GUIEditBox&) { TypeAscii("b"); }}}},
        {"an icon typed in green stays green", icons, 0, "#{!0xFF00FF00}x",
         {{"type the icon's code", [](GUIEditBox&) { TypeAscii("#{star}"); }}}},
        {"an icon inserted in green stays green", icons, 0, "",
         {{"insert", [](GUIEditBox& b) { b.InsertText("#{!0xFF00FF00}#{star}", 0); }}}},
        {"an icon of a two-coloured code gets back both colours", icons, 0, "",
         {{"insert", [](GUIEditBox& b) { b.InsertText("#{!0xFF00FF00}#{st#{!0xFF0000FF}ar}", 0); }}}},
        {"a link inserted in green stays green", R"(enableformat="1" enablelinks="1")", 0, "",
         {{"insert", [](GUIEditBox& b) { b.InsertText("#{!0xFF00FF00}#{:go}", 0); }}}},
    };
    for (const ChainRow& row : rows) {
        SCOPED_TRACE(row.name);
        GUIEditBoxPtr box = OpenFocused(row.attributes);
        // The text is set before the chain is created, which makes it the chain's starting state.
        // It also leaves the cursor at the end, where the typed edits go.
        box->SetText(row.text);
        EditChain chain(*box, row.limit);
        for (const auto& edit : row.edits) {
            edit.second(*box);
            chain.Record(edit.first);
        }
        EXPECT_TRUE(chain.UndoAndRedoAll());
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// --- the limit's rows ---

struct LimitRow {
    // The text is set, the cursor placed at the given point and the insertion made in the given
    // colour, where 0 stands for the box's text colour. The markup is what must remain.
    const char* name;
    const char* attributes;
    const char* text;
    Point at;
    const char* inserted;
    uint32_t colour;
    const char* markup;
};

TEST_F(EditBoxUndoTest, NoInsertionTakesTheLengthOverTheLimit)
{
    // A code is written where the colour changes, and each line starts in the text colour. So a
    // plain x behind a red a costs 14 + 1 and makes 15 + 15 = 30, while a red one costs 1 and
    // makes 16. In the row with yyyy a cut after x is too long, as the a behind it needs a code:
    // 15 + 15 = 30 against 20. A cut further on fits, 15 + 2 + 2 + 1 = 20, so the first cut that
    // is too long does not end the search.
    const std::vector<LimitRow> rows = {
        {"a break counts two: the set text is cut after c", R"(multiline="1" maxtextlength="5")", "", Point(), "ab\ncd",
         0, "ab\r\nc"},
        {"three lines into 7 with ab present: the second break does not fit", R"(multiline="1" maxtextlength="7")",
         "ab", Point(2, 0), "c\nd\ne", 0, "abc\r\nd"},
        {"a plain x after a red a needs its colour code: nothing fits in 16",
         R"(enableformat="1" maxtextlength="16")", "#{!0xFFFF0000}a", Point(1, 0), "x", 0, "#{!0xFFFF0000}a"},
        {"the same x fits in 30 with its code", R"(enableformat="1" maxtextlength="30")", "#{!0xFFFF0000}a",
         Point(1, 0), "x", 0, "#{!0xFFFF0000}a#{!0xFFFFFFFF}x"},
        {"a red x after a red a needs no code", R"(enableformat="1" maxtextlength="16")", "#{!0xFFFF0000}a",
         Point(1, 0), "x", 0xFFFF0000u, "#{!0xFFFF0000}ax"},
        {"a plain x before red text makes its code follow it: 17 fits", R"(enableformat="1" maxtextlength="17")",
         "#{!0xFFFF0000}ab", Point(0, 0), "x", 0, "x#{!0xFFFF0000}ab"},
        {"and 16 does not", R"(enableformat="1" maxtextlength="16")", "#{!0xFFFF0000}ab", Point(0, 0), "x", 0,
         "#{!0xFFFF0000}ab"},
        {"the cut still falls before a code", R"(enableformat="1" maxtextlength="17")", "ab", Point(2, 0),
         "c#{!0xFFFF0000}de", 0, "abc"},
        {"a colour code the box does not write back takes no room", R"(enableformat="1" maxtextlength="10")", "",
         Point(), "#{!0xFFFFFFFF}abcdefghijkl", 0, "abcdefghij"},
        {"a break spares the a after it its colour code: the cut keeps two y", R"(multiline="1" enableformat="1" maxtextlength="20")",
         "a", Point(), "#{!0xFFFF0000}x\nyyyy", 0, "#{!0xFFFF0000}x\r\nyya"},
        {"no cut after a break fits, as the brace that closes an opening follows it: the cut goes back a line",
         R"(multiline="1" enableformat="1" maxtextlength="19")", "", Point(), "#{!0xFFFF0000}x#{\n}yyy", 0,
         "#{!0xFFFF0000}x"},
    };
    for (const LimitRow& row : rows) {
        SCOPED_TRACE(row.name);
        GUIEditBoxPtr box = OpenFocused(row.attributes);
        box->SetText(row.text);
        box->SetCursor(row.at, false);
        box->InsertText(row.inserted, row.colour);
        EXPECT_EQ(row.markup, MarkupOf(*box));
        // The box's own count must agree with the markup it writes, codes and two-character breaks
        // included.
        EXPECT_EQ(static_cast<int32_t>(std::string(row.markup).size()), box->GetTextLength());
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// Deleting the selection joins a green line and a white one, which writes a
// colour code: alone it takes the length from 18 to 30, past the limit of 22.
TEST_F(EditBoxUndoTest, AReplacementWhoseDeletionWouldPassTheLimitIsRefusedWhole)
{
    // Both ways first delete the selection and then insert, so the refusal has to come before the
    // deletion.
    const std::vector<std::pair<const char*, std::function<void(GUIEditBox&)>>> replacements = {
        {"paste x", [](GUIEditBox& b) {
             SetClipboardText("x", "x");
             b.Paste();
         }},
        {"type x", [](GUIEditBox&) { TypeAscii("x"); }},
    };
    for (const auto& replacement : replacements) {
        SCOPED_TRACE(replacement.first);
        GUIEditBoxPtr box = OpenFocused(R"(multiline="1" enableformat="1" maxtextlength="22")");
        box->SetText("#{!0xFF00FF00}g\nh");
        // 14 for the code, g, two for the break and h. The h needs no code, as it starts a line in
        // the text colour.
        ASSERT_EQ(18, box->GetTextLength());
        // Selects the break alone. Without it h follows the green g on one line and needs a code
        // of its own: 14 + 1 + 14 + 1 = 30.
        box->SelectRange(Point(1, 0), Point(0, 1));
        replacement.second(*box);
        EXPECT_EQ("#{!0xFF00FF00}g\r\nh", MarkupOf(*box));
        EXPECT_EQ(Point(1, 0), box->GetAnchor());
        EXPECT_EQ(Point(0, 1), box->GetCursor());
        // No record may be left: one would mean that the deletion was made and then taken back or
        // kept.
        EXPECT_TRUE(box->GetUndoList().empty());
        EXPECT_EQ(-1, box->GetUndoIndex());
        // A plain deletion is no insertion: it goes ahead.
        box->DeleteSelection();
        EXPECT_EQ("#{!0xFF00FF00}g#{!0xFFFFFFFF}h", MarkupOf(*box));
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

// --- random chains ---

struct BoxKind {
    // The limit repeats the maxtextlength of the attributes, as the chain checks the lengths
    // against this number, and multiLine repeats whether they have multiline. Change them
    // together.
    const char* name;
    const char* attributes;
    int32_t limit;
    bool multiLine;
};

// What a chain pastes: colours, icons, a link, breaks, a pen code, line codes.
const char* const kSnippets[] = {
    "#{!0xFFFF0000}r#{star}d", "#{!0xFF00FF00}g\nh#{!}i", "#{star}", "#{!0xFF0000FF}#{:go}z",
    "p#{^12}q",                "#[*2]c\nd",                "#{st",    "ar}",
};
// What a chain types: letters, an icon's code whole or in pieces.
const char* const kTyped[] = {"a", "bc", "#{star}", "#{", "star}", "}", "x#"};

// Makes random edits on a box, drawn from a generator with a given seed, so that a failing chain
// can be run again. It keeps references to the box and its kind, and both must outlive it.
class RandomChain {
public:
    RandomChain(GUIEditBox& box, const BoxKind& kind, uint32_t seed) : box_(box), kind_(kind), random_(seed) {}

    Point AnyPosition()
    {
        const auto& lines = box_.GetLines();
        const int32_t row = Below(static_cast<int32_t>(lines.size()));
        // A line of n chunks has n + 1 cursor positions, the one behind the last chunk included.
        // The added 1 also keeps the range above zero on an empty line.
        return Point(Below(lines[static_cast<size_t>(row)]->Count() + 1), row);
    }
    // A number from 0 to n - 1. n must be positive, as a remainder by zero is undefined.
    int32_t Below(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }

    // One edit, named.
    std::string Edit(const std::function<void(const std::string&)>& type,
                     const std::function<void()>& returnKey)
    {
        // Of eight draws two type, two delete, and one each is Return, cut, paste and the paste of
        // a snippet.
        switch (Below(8)) {
        case 0:
        case 1: {
            box_.SetCursor(AnyPosition(), false);
            const std::string typed = kTyped[Below(static_cast<int32_t>(std::size(kTyped)))];
            type(typed);
            return "type " + typed;
        }
        case 2:
            // Return has no place in a single-line box, so another edit is drawn. The caller still
            // gets exactly one edit.
            if (!kind_.multiLine) return Edit(type, returnKey);
            box_.SetCursor(AnyPosition(), false);
            returnKey();
            return "return";
        case 3:
        case 4: {
            // The two positions may come in either order, which selects backwards, or be equal,
            // which deletes nothing and must leave no record.
            box_.SelectRange(AnyPosition(), AnyPosition());
            box_.DeleteSelection();
            return "delete";
        }
        case 5:
            box_.SelectRange(AnyPosition(), AnyPosition());
            box_.Cut();
            return "cut";
        case 6:
            box_.SetCursor(AnyPosition(), false);
            // Pastes what an earlier cut or snippet of this chain left in the clipboard, which is
            // empty at the chain's start.
            box_.Paste();
            return "paste";
        default: {
            const std::string snippet = kSnippets[Below(static_cast<int32_t>(std::size(kSnippets)))];
            SetClipboardText(snippet, snippet);
            // The snippet replaces a random selection, so deletion and insertion happen in one
            // edit, with the limit applied to both together.
            box_.SelectRange(AnyPosition(), AnyPosition());
            box_.Paste();
            return "paste " + snippet;
        }
        }
    }

private:
    GUIEditBox& box_;
    const BoxKind& kind_;
    std::mt19937 random_;
};

TEST_F(EditBoxUndoTest, RandomChainsStayWithinTheLimitAndUndoAndRedoExactly)
{
    const std::vector<BoxKind> kinds = {
        {"plain", "", 0, false},
        {"plain, limit 12", R"(maxtextlength="12")", 12, false},
        {"plain with icons, limit 24", R"(enableicons="1" maxtextlength="24")", 24, false},
        {"multi-line, limit 20", R"(multiline="1" maxtextlength="20")", 20, true},
        {"formatted", R"(enableformat="1")", 0, false},
        {"formatted with icons, limit 40", R"(enableformat="1" enableicons="1" maxtextlength="40")", 40, false},
        {"formatted multi-line with icons and links", R"(multiline="1" enableformat="1" enableicons="1" enablelinks="1")",
         0, true},
        {"formatted multi-line with icons, limit 60", R"(multiline="1" enableformat="1" enableicons="1" maxtextlength="60")",
         60, true},
    };
    const uint32_t kChains = 25, kEdits = 12;
    for (const BoxKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        GUIEditBoxPtr box = OpenFocused(kind.attributes);
        int32_t failed = 0;
        // The same seeds run for each kind of box. After three failed chains the rest of that kind
        // is left out, which keeps the log short.
        for (uint32_t seed = 1; seed <= kChains && failed < 3; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            box->SetText("");
            // The clipboard outlasts a chain, so it is emptied here. Otherwise an early paste
            // would depend on the seed before, and a failing seed could not be repeated alone.
            SetClipboardText("", "");
            EditChain chain(*box, kind.limit);
            RandomChain random(*box, kind, seed);
            std::string edits;
            for (uint32_t i = 0; i < kEdits; ++i) {
                // Typing and Return are passed in as functions, since TypeAscii and Tap are
                // protected members of the fixture and RandomChain is not derived from it.
                const std::string edit = random.Edit([](const std::string& t) { TypeAscii(t); },
                                                     [] { Tap(SDL_SCANCODE_RETURN); });
                edits += edit + "; ";
                chain.Record(edit);
            }
            if (!chain.UndoAndRedoAll()) {
                // With the seed from the trace, the list of edits shows how the box got to the
                // state that differed.
                ADD_FAILURE() << "edits: " << edits;
                ++failed;
            }
        }
        Singleton<GUIManager>::Instance()->RemoveAllScreens();
    }
}

}  // namespace
}  // namespace widgettest
