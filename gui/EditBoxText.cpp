// The edit box's text model: parsing markup into lines, insertion and deletion,
// the cursor and selection, icons and links made of their codes, undo and redo,
// the input history, the substitutions, the font and masking, the clipboard.
//
// Index: tables; parsing; insertion; deletion; cursor and selection; special
// chunks; undo; history and substitutions; font and masking; clipboard.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/Singleton.h"
#include "engine/ColorManager.h"
#include "gui/Clipboard.h"
#include "gui/GUIEditBox.h"
#include "gui/IconManager.h"
#include "gui/LinkManager.h"
#include "gui/LocaleManager.h"
#include "gui/TextRun.h"

// --- tables ---

EditBoxInputHistory& GetEditBoxInputHistory()
{
    // A single instance for the whole process, built on the first call and handed out by
    // reference, so that every box walks the same entries and moves the same index.
    static EditBoxInputHistory history;
    return history;
}

EditBoxSubstitutions& GetEditBoxSubstitutions()
{
    static EditBoxSubstitutions substitutions;
    return substitutions;
}

namespace {

// The number after a code's first character, base prefix honoured.
int32_t CodeNumber(const std::string& code)
{
    // Base 0 lets the prefix choose: "^12" gives 12, "^0x10" gives 16 and "^010" gives 8. Without
    // digits the result is 0. The code must not be empty, because reading starts at its second
    // character; callers have matched the first one already.
    return static_cast<int32_t>(std::strtol(code.c_str() + 1, nullptr, 0));
}

// "\n\r", "\r\n" and a lone "\r" become "\n".
std::string NormaliseBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            out += '\n';
            const char other = c == '\n' ? '\r' : '\n';
            // Only a differing partner is swallowed, so "\r\n" is one break while "\n\n" and
            // "\r\r" remain two.
            if (i + 1 < text.size() && text[i + 1] == other) ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// A record without the chunks it gives back yet.
GUIEditBox::UndoRecord Record(Point from, Point to, int32_t kind, const std::string& text)
{
    GUIEditBox::UndoRecord record;
    record.from = from;
    record.to = to;
    record.kind = kind;
    record.text = text;
    return record;
}

// An empty line with the other's look, holding the chunks.
GUIEditBox::LinePtr LineLike(const GUIEditBox::Line& look, std::vector<GUIEditBox::ChunkPtr> chunks)
{
    GUIEditBox::LinePtr line(new GUIEditBox::Line(look.owner));
    // The look is taken apart from the chunks, so an empty chunk list gives a line that stores
    // nothing but its look. The undo records use this for their "without" line.
    line->TakeLook(look);
    line->chunks = std::move(chunks);
    return line;
}

// Copies of the chunks, so that a record and the text never share one.
std::vector<GUIEditBox::ChunkPtr> Cloned(const std::vector<GUIEditBox::ChunkPtr>& chunks)
{
    std::vector<GUIEditBox::ChunkPtr> out;
    out.reserve(chunks.size());
    for (const GUIEditBox::ChunkPtr& chunk : chunks) out.push_back(GUIEditBox::ChunkPtr(new GUIEditBox::Chunk(*chunk)));
    return out;
}

// Whether the chunk at the column is that character (not an icon or a link).
bool IsCharacter(const GUIEditBox::Line& line, int32_t column, char character)
{
    // Out-of-range columns answer false, so callers can probe next to a position without checking
    // the bounds first.
    if (column < 0 || column >= line.Count()) return false;
    const GUIEditBox::Chunk& chunk = *line.chunks[static_cast<size_t>(column)];
    return chunk.kind == GUIEditBox::kCharacter && chunk.character == static_cast<uint8_t>(character);
}

}  // namespace

// --- parsing ---

void GUIEditBox::ParseText(const std::string& text, std::vector<LinePtr>& out) const
{
    // Lines and chunks keep a non-const pointer to their owner, which a const method can supply
    // only through this cast.
    GUIEditBox* self = const_cast<GUIEditBox*>(this);
    size_t start = 0;
    while (true) {
        // The loop adds at least one line, even for empty text, and a trailing break adds an empty
        // one: "a\n" gives "a" and "". Lines are appended to what the caller's vector already
        // holds.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string s = text.substr(start, end - start);
        LinePtr line(new Line(self));
        // Colour and pending pen start afresh on each line, so a colour code lasts no further than
        // the next break.
        uint32_t colour = textColour_;
        int32_t pendingPen = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            // Four characters are the shortest code handled here, as in "#{!}". A code without its
            // closing bracket falls through and is kept as plain characters.
            if (parseMarkup_ && s.size() - i >= 4 && s[i] == '#' && (s[i + 1] == '{' || s[i + 1] == '[')) {
                const bool inlineCode = s[i + 1] == '{';
                const size_t close = s.find(inlineCode ? '}' : ']', i + 2);
                if (close != std::string::npos) {
                    const std::string code = s.substr(i + 2, close - i - 2);
                    const char kind = code.empty() ? '\0' : code[0];
                    bool consumed = true;
                    if (inlineCode && kind == '!') {
                        // With formatting off, a recognised code is still consumed and merely has
                        // no effect, so it doesn't show up as text. The same holds for the font
                        // and alignment codes in a single-line box.
                        if (enableFormat_)
                            colour = code.size() == 1
                                         ? textColour_
                                         : Singleton<ColorManager>::Instance()->GetColor(code.substr(1), textColour_);
                    } else if (inlineCode && kind == '^') {
                        if (enableFormat_) pendingPen = CodeNumber(code);
                    } else if (!inlineCode && kind == '@') {
                        if (enableFormat_ && !singleLine_)
                            line->SetFont(Singleton<LocaleManager>::Instance()->GetFont(CodeNumber(code)),
                                          CodeNumber(code));
                    } else if (!inlineCode && kind == '*') {
                        if (enableFormat_ && !singleLine_) line->SetAlign(CodeNumber(code));
                    } else {
                        // Other codes, such as "#{name}", stay as characters here. ConvertMarkup
                        // may turn them into an icon or a link once they are in the box's lines.
                        consumed = false;
                    }
                    if (consumed) {
                        i = close;
                        continue;
                    }
                }
            }
            ChunkPtr chunk(new Chunk);
            chunk->owner = self;
            chunk->colour = colour;
            chunk->character = static_cast<uint8_t>(s[i]);
            // The pen position goes to the next chunk alone and is then cleared. It survives
            // further codes in between, but at the end of a line it is dropped, since no chunk is
            // left to carry it.
            chunk->penX = pendingPen;
            pendingPen = 0;
            line->chunks.push_back(chunk);
        }
        line->Relayout(true);
        out.push_back(line);
        if (end >= text.size()) break;
        start = end + 1;
    }
}

// --- insertion ---

void GUIEditBox::SetText(const std::string& text)
{
    BeginUpdate();
    // Clear leaves one empty line, so the cursor lookup below has a line to index even when
    // InsertText returns early on empty text.
    Clear();
    InsertText(text, 0);
    // InsertText has recorded the new text as an insertion. Dropping that record keeps Undo from
    // emptying the box back past the text that was set.
    ResetUndo();
    const int32_t last = static_cast<int32_t>(lines_.size()) - 1;
    SetCursor(Point(lines_[static_cast<size_t>(last)]->Count(), last), false);
    EndUpdate();
}

// Parses into a cleared vector and, for a colour other than 0, paints each line whole, overriding
// colours that came from codes. Zero means that the parsed colours stand.
void GUIEditBox::ParseColoured(const std::string& text, uint32_t colour, std::vector<LinePtr>& out) const
{
    out.clear();
    ParseText(text, out);
    if (colour == 0) return;
    for (const LinePtr& line : out) {
        line->SetColor(0, line->Count(), colour);
        line->Relayout(false);
    }
}

// Builds the lines that replace the current one, without touching the box's list. With "abcd"
// split at column 2, inserting "x" gives "abxcd", and inserting the three lines "x", "y", "z"
// gives "abx", "y", "zcd". The results share their chunks with the inputs.
std::vector<GUIEditBox::LinePtr> GUIEditBox::Spliced(const Line& current, int32_t column,
                                                     const std::vector<LinePtr>& parsed)
{
    const auto split = current.chunks.begin() + column;
    std::vector<ChunkPtr> head(current.chunks.begin(), split);
    std::vector<LinePtr> out;
    if (parsed.size() == 1) {
        LinePtr line = LineLike(current, std::move(head));
        // Within one line, an inserted font code takes over the whole line, while the rest of the
        // look stays that of the current line.
        if (parsed[0]->font) line->SetFont(parsed[0]->font, parsed[0]->fontSlot);
        line->chunks.insert(line->chunks.end(), parsed[0]->chunks.begin(), parsed[0]->chunks.end());
        line->chunks.insert(line->chunks.end(), split, current.chunks.end());
        out.push_back(line);
        return out;
    }
    LinePtr first = LineLike(current, std::move(head));
    first->chunks.insert(first->chunks.end(), parsed.front()->chunks.begin(), parsed.front()->chunks.end());
    out.push_back(first);
    // The middle lines go in as they were parsed, with their own look. Only the first and last are
    // joined with existing chunks.
    out.insert(out.end(), parsed.begin() + 1, parsed.end() - 1);
    // The second half of a split line starts with the box's look.
    LinePtr tail(new Line(this));
    tail->chunks = parsed.back()->chunks;
    tail->chunks.insert(tail->chunks.end(), split, current.chunks.end());
    out.push_back(tail);
    return out;
}

// Swaps the row for its spliced lines and returns the position just after the inserted text. Three
// parsed lines put in at row 4, the last holding 5 chunks, give column 5 of row 6. The old line
// leaves the list here, so references to it must not be used after the call.
Point GUIEditBox::PutSpliced(int32_t row, int32_t column, const std::vector<LinePtr>& parsed,
                             const std::vector<LinePtr>& spliced)
{
    const auto at = lines_.begin() + row;
    lines_.erase(at);
    lines_.insert(lines_.begin() + row, spliced.begin(), spliced.end());
    // The first and last lines were assembled from pieces and need measuring again; the middle
    // ones were laid out when they were parsed.
    spliced.front()->Relayout(true);
    if (spliced.size() > 1) spliced.back()->Relayout(true);
    if (parsed.size() == 1) return Point(column + parsed[0]->Count(), row);
    return Point(parsed.back()->Count(), row + static_cast<int32_t>(parsed.size()) - 1);
}

// Inserts at the cursor, replacing the selection in an editable box. The input is filtered, cut to
// the limit, parsed, spliced in and recorded, and only then searched for icon and link codes.
// Everything after the filters runs inside an update, so the change is announced once, by the
// outermost EndUpdate.
void GUIEditBox::InsertText(const std::string& input, uint32_t colour)
{
    std::string text = NormaliseBreaks(input);
    // After normalising, "\n" is the only break left, so removing it alone is enough to join the
    // input into one line.
    if (singleLine_) text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    if (!charset_.empty())
        text.erase(std::remove_if(text.begin(), text.end(),
                                  [this](char c) { return charset_.find(c) == std::string::npos; }),
                   text.end());
    // Checked before the selection is touched: input that the filters reduce to nothing leaves the
    // selected text in place.
    if (text.empty()) return;
    // Taking out the selection can join two runs of different colours and so
    // lengthen the text: a replacement that would leave it past the limit is
    // refused whole, the text and the selection kept and nothing recorded.
    if (mode_ == kEditable && maxTextLength_ >= 1 && HasSelection() && LengthWithoutSelection() > maxTextLength_)
        return;
    BeginUpdate();
    if (mode_ == kEditable) DeleteSelection();
    cursor_.y = std::min(cursor_.y, static_cast<int32_t>(lines_.size()) - 1);
    std::vector<LinePtr> parsed;
    if (maxTextLength_ >= 1) {
        // The limit is applied after the selection has gone, so the room it frees counts. The
        // parsed lines come back from the same call and match the shortened text.
        text.resize(CutToLimit(text, colour, parsed));
        if (text.empty()) {
            EndUpdate();
            return;
        }
    } else {
        ParseColoured(text, colour, parsed);
    }

    const int32_t row = cursor_.y;
    const Line& current = *lines_[static_cast<size_t>(row)];
    const int32_t column = std::min(cursor_.x, current.Count());
    UndoRecord record = Record(Point(column, row), Point(), kInserted, text);
    // Must be taken before PutSpliced, which drops the line that "current" refers to. Undo
    // restores this look after removing the text, for instance when the insertion had changed the
    // line's font.
    if (recording_) record.without = LineLike(current, {});
    const Point next = PutSpliced(row, column, parsed, Spliced(current, column, parsed));
    if (recording_) {
        // The end is noted in columns from before any code is converted. Conversions are recorded
        // after this insertion and undone before it, so the columns fit again when the insertion
        // itself is undone.
        record.to = next;
        for (size_t i = 0; i < parsed.size(); ++i)
            record.lines.push_back(LineLike(*lines_[static_cast<size_t>(row) + i], parsed[i]->chunks));
        PushUndo(record);
    }
    // The view follows the cursor against the new text's extent.
    RecomputeWidths();
    SetCursor(next, false);
    // A replay skips this step, because each conversion has a record of its own and would
    // otherwise be made twice.
    if (recording_)
        for (int32_t r = row; r <= next.y; ++r) ConvertMarkup(r);
    EndUpdate();
}

// --- deletion ---

void GUIEditBox::DeleteSelection()
{
    if (!HasSelection()) return;
    // The collected characters no longer match what stands before the cursor once text is removed.
    substitution_.clear();
    Point start, end;
    GetSelection(start, end);
    UndoRecord record = Record(start, end, kDeleted, std::string());
    if (recording_) {
        GetText(record.text, true, true);
        // Each touched line is stored with its look and just its selected chunks, before anything
        // is erased. Columns are clamped because GetSelection limits only the rows.
        for (int32_t row = start.y; row <= end.y; ++row) {
            const Line& line = *lines_[static_cast<size_t>(row)];
            const auto from = line.chunks.begin() + (row == start.y ? std::min(start.x, line.Count()) : 0);
            const auto to = line.chunks.begin() + (row == end.y ? std::min(end.x, line.Count()) : line.Count());
            record.lines.push_back(LineLike(line, std::vector<ChunkPtr>(from, std::max(from, to))));
        }
    }
    Line& first = *lines_[static_cast<size_t>(start.y)];
    if (start.y == end.y) {
        first.EraseRange(start.x, end.x);
    } else {
        Line& last = *lines_[static_cast<size_t>(end.y)];
        first.EraseRange(start.x, first.Count());
        last.EraseRange(0, end.x);
        // The rest of the last line joins the first, whose look stays except that a font of the
        // last line wins. Rows after the first up to the last then go: a selection from row 1 to
        // row 3 erases rows 2 and 3. The "last" reference ends with that erase.
        first.InsertLine(last, first.Count());
        if (last.font) first.SetFont(last.font, last.fontSlot);
        lines_.erase(lines_.begin() + start.y + 1, lines_.begin() + end.y + 1);
    }
    first.Relayout(true);
    if (recording_) {
        // Taken after the join, so that a redo of this deletion ends with the same look, including
        // a font inherited from the last line.
        record.without = LineLike(first, {});
        PushUndo(record);
    }
    anchor_ = selectionEnd_ = start;
    RecomputeWidths();
    SetCursor(start, false);
    // Joining the two sides can complete a code that the selection had split. This comes after the
    // deletion's own record, so undo first turns the chunk back into characters and then restores
    // the deleted text.
    if (recording_) ConvertMarkup(start.y);
    // Inside an update the closing EndUpdate does this work. A deletion on its own must measure
    // again, as the conversion above may have changed the widths, and must announce the change
    // itself.
    if (updateCounter_ == 0) {
        RecomputeWidths();
        RebuildLayout();
        CallCallback(kEventChange);
    }
}

// Predicts GetTextLength after DeleteSelection without changing the box, so both must join lines
// by the same rules. Lines "abc" and "def", selected from column 1 of the first to column 1 of the
// second, total 8. Adding the joined "aef" (3), then taking off one break (2) and both lines (6),
// leaves 3.
int32_t GUIEditBox::LengthWithoutSelection() const
{
    Point start, end;
    GetSelection(start, end);
    const Line& first = *lines_[static_cast<size_t>(start.y)];
    const Line& last = *lines_[static_cast<size_t>(end.y)];
    // The first line's chunks before the selection and the last line's after
    // it, joined as DeleteSelection joins them.
    std::vector<ChunkPtr> kept(first.chunks.begin(), first.chunks.begin() + std::min(start.x, first.Count()));
    kept.insert(kept.end(), last.chunks.begin() + std::min(end.x, last.Count()), last.chunks.end());
    const LinePtr joined = LineLike(first, std::move(kept));
    if (start.y != end.y && last.font) joined->SetFont(last.font, last.fontSlot);
    std::string written;
    joined->GetText(written, 0, joined->Count(), true);
    int32_t length = GetTextLength() + static_cast<int32_t>(written.size()) - 2 * (end.y - start.y);
    for (int32_t row = start.y; row <= end.y; ++row) length -= lines_[static_cast<size_t>(row)]->textLength;
    return length;
}

// Goes back to one empty line, never to none: much of the code indexes the last row as size minus
// one and relies on a line being there. The undo records go too, since their positions refer to
// the removed text.
void GUIEditBox::Clear()
{
    lines_.clear();
    lines_.push_back(LinePtr(new Line(this)));
    lines_.back()->Relayout(false);
    textWidth_ = 0;
    maxFirstLine_ = 0;
    substitution_.clear();
    ResetUndo();
    anchor_ = selectionEnd_ = cursor_ = Point();
    RebuildLayout();
}

// Each break counts as two, matching the "\r\n" that GetText writes between lines. Two lines of
// length 3 make 8.
int32_t GUIEditBox::GetTextLength() const
{
    int32_t length = 0;
    for (const LinePtr& line : lines_) length += line->textLength;
    return length + 2 * (static_cast<int32_t>(lines_.size()) - 1);
}

void GUIEditBox::GetText(std::string& out, bool selectionOnly, bool withMarkup) const
{
    // Without a selection the range runs from the start to column 1000000 of the last row, which
    // asks for that line to its end.
    Point start(0, 0), end(1000000, static_cast<int32_t>(lines_.size()) - 1);
    if (selectionOnly) GetSelection(start, end);
    for (int32_t row = start.y; row <= end.y && row < static_cast<int32_t>(lines_.size()); ++row) {
        if (row > start.y) out += "\r\n";
        const Line& line = *lines_[static_cast<size_t>(row)];
        line.GetText(out, row == start.y ? start.x : 0, row == end.y ? end.x : line.Count(), withMarkup);
    }
}

std::string GUIEditBox::GetText() const
{
    std::string text;
    GetText(text, false, false);
    return text;
}

// Closes one nesting level. Only the outermost call measures, rebuilds, announces the change and
// updates the scroll bars. The counter is set back to 0, so an extra call can't leave it negative
// and upset later updates.
void GUIEditBox::EndUpdate()
{
    if (--updateCounter_ > 0) return;
    updateCounter_ = 0;
    RecomputeWidths();
    RebuildLayout();
    CallCallback(kEventChange);
    UpdateScrollBars();
}

// --- cursor and selection ---

void GUIEditBox::SetCursor(Point p, bool extend)
{
    // The row is clamped before the column, because the column's limit depends on the row chosen.
    // Callers may thus pass positions far beyond the text.
    const int32_t lastRow = static_cast<int32_t>(lines_.size()) - 1;
    p.y = std::max(0, std::min(p.y, lastRow));
    p.x = std::max(0, std::min(p.x, lines_[static_cast<size_t>(p.y)]->Count()));
    // Compared before the fields are overwritten. Without "extend", a cursor that stays put still
    // counts as changed if that drops a selection.
    const bool changed = p != cursor_ || p != selectionEnd_ || (!extend && anchor_ != p);
    cursor_ = selectionEnd_ = p;
    if (!extend) anchor_ = p;
    if (root_ && changed) KeepCursorInView();
}

// The first call drops the anchor at "from" and the second moves only the cursor and the
// selection's end, so "to" may lie before "from".
void GUIEditBox::SelectRange(Point from, Point to)
{
    SetCursor(from, false);
    SetCursor(to, true);
}

void GUIEditBox::SelectAll() { SelectRange(Point(0, 0), Point(1000000, 1000000)); }

// Returns the ends in text order, whichever way the selection was made, with rows clamped to the
// existing lines. Columns are not clamped, so code that indexes chunks with them must do that
// itself.
void GUIEditBox::GetSelection(Point& start, Point& end) const
{
    const int32_t lastRow = static_cast<int32_t>(lines_.size()) - 1;
    start = anchor_;
    end = selectionEnd_;
    start.y = std::min(start.y, lastRow);
    end.y = std::min(end.y, lastRow);
    if (end.y < start.y || (end.y == start.y && end.x < start.x)) std::swap(start, end);
}

// A step at the edge of a line goes to the neighbouring line's end or start, by word or not, and
// at either end of the text the cursor stays. Only "extend" decides whether the selection grows.
void GUIEditBox::MoveCursorByChar(bool left, bool byWord, bool extend)
{
    Point p = cursor_;
    const Line& line = *lines_[static_cast<size_t>(p.y)];
    if (left) {
        if (p.x > 0) p.x = byWord ? line.FindWordBoundary(p.x, true) : p.x - 1;
        else if (p.y > 0) p = Point(lines_[static_cast<size_t>(p.y - 1)]->Count(), p.y - 1);
    } else {
        if (p.x < line.Count()) p.x = byWord ? line.FindWordBoundary(p.x, false) : p.x + 1;
        else if (p.y + 1 < static_cast<int32_t>(lines_.size())) p = Point(0, p.y + 1);
    }
    SetCursor(p, extend);
}

// --- special chunks ---

void GUIEditBox::ConvertMarkup(int32_t row) { ConvertMarkup(row, 0, std::numeric_limits<int32_t>::max()); }

// Only the first and last rows are limited by column; the rows between are searched whole.
void GUIEditBox::ConvertMarkupIn(Point from, Point to)
{
    for (int32_t row = from.y; row <= to.y; ++row)
        ConvertMarkup(row, row == from.y ? from.x : 0,
                      row == to.y ? to.x : std::numeric_limits<int32_t>::max());
}

// Looks for "#{...}" among the plain characters of columns first to last, with last excluded, and
// replaces each code that MakeSpecialChunk accepts by one chunk. An icon or link in between breaks
// a code, and a "{" counts only directly after its "#".
void GUIEditBox::ConvertMarkup(int32_t row, int32_t first, int32_t last)
{
    if (row < 0 || row >= static_cast<int32_t>(lines_.size())) return;
    Line& line = *lines_[static_cast<size_t>(row)];
    if (line.Count() < 3) return;
    bool replaced = false;
    int32_t hash = -1;
    for (int32_t i = std::max(0, first); i < line.Count() && i < last; ++i) {
        const Chunk& chunk = *line.chunks[static_cast<size_t>(i)];
        if (chunk.kind != kCharacter) {
            hash = -1;
            continue;
        }
        if (chunk.character == '#') {
            hash = i;
        } else if (chunk.character == '{') {
            if (hash != i - 1) hash = -1;
        } else if (chunk.character == '}' && hash >= 0 && i > hash + 1 && IsCharacter(line, hash + 1, '{')) {
            const int32_t from = hash, end = i + 1;
            // Copied before the call below erases these chunks from the line; undo needs them with
            // their own colours.
            const std::vector<ChunkPtr> code(line.chunks.begin() + from, line.chunks.begin() + end);
            if (!MakeSpecialChunk(row, from, end)) {
                hash = -1;
                continue;
            }
            // Recorded, so that undo turns it back before it removes earlier text.
            if (recording_) {
                UndoRecord record = Record(Point(from, row), Point(end, row), kMadeSpecial, std::string());
                record.lines.push_back(LineLike(line, code));
                record.made = line.chunks[static_cast<size_t>(from)];
                PushUndo(record);
            }
            // Positions move left by the columns lost, but not past the new chunk. With "#{ok}" at
            // columns 0 to 4 and the cursor at 5, four columns go and the cursor lands on 1.
            if (cursor_.y == row && cursor_.x > from)
                cursor_.x = std::max(from, cursor_.x - (end - from - 1));
            if (selectionEnd_.y == row && selectionEnd_.x > from)
                selectionEnd_.x = std::max(from, selectionEnd_.x - (end - from - 1));
            if (anchor_.y == row && anchor_.x > from) anchor_.x = std::max(from, anchor_.x - (end - from - 1));
            // The limit shrinks with the line, or the search would run into text beyond the range
            // that was asked for.
            if (last != std::numeric_limits<int32_t>::max()) last -= end - from - 1;
            replaced = true;
            hash = -1;
            // Columns have shifted, so the search starts over from the first one. It ends because
            // each replacement shortens the line and the made chunk is no longer a plain
            // character.
            i = std::max(0, first) - 1;
        }
    }
    if (!replaced) return;
    line.Relayout(false);
    const Point anchor = anchor_;
    // Clamps the moved cursor and brings it into view, keeping the selection if the anchor lies
    // elsewhere.
    SetCursor(cursor_, anchor != cursor_);
}

// Tries to replace the code in columns from to end, with end excluded, by one link or icon chunk.
// Each refusal comes before the line is touched, so on false the characters are still there.
bool GUIEditBox::MakeSpecialChunk(int32_t row, int32_t from, int32_t end)
{
    if (row < 0 || row >= static_cast<int32_t>(lines_.size())) return false;
    Line& line = *lines_[static_cast<size_t>(row)];
    if (from < 0 || end > line.Count() || end - from < 3) return false;
    // Only an opening "#{" and its "}" make a code; "#x...}" stays text.
    if (!IsCharacter(line, from, '#') || !IsCharacter(line, from + 1, '{') || !IsCharacter(line, end - 1, '}'))
        return false;
    std::string name;
    for (int32_t i = from + 2; i < end - 1; ++i) name += line.chunks[static_cast<size_t>(i)]->GetText(false);
    if (name.empty()) return false;
    const Chunk& first = *line.chunks[static_cast<size_t>(from)];
    ChunkPtr made(new Chunk);
    made->owner = this;
    // Colour and pen position come from the "#", so the new chunk stands where the code began.
    made->colour = first.colour;
    made->penX = first.penX;
    const IntrusivePtr<Font> lineFont = line.GetFont();
    // A name starting with ":" is tried as a link first, and a failed link ends the attempt. With
    // links off, the same name can still match an icon.
    if (enableLinks_ && name[0] == ':') {
        const uint32_t shadow = (shadowColour_ >> 24) != 0 ? shadowColour_ : 0;
        made->object = Singleton<LinkManager>::Instance()->CreateLink(TextRun(name, font_, made->colour, shadow));
        if (!made->object) return false;
        made->kind = kLink;
    } else if (enableIcons_ && Singleton<IconManager>::Instance()->GetIcon(name)) {
        made->kind = kIcon;
        made->object = IntrusivePtr<TextObject>(new TextObject(name));
    } else {
        return false;
    }
    made->Update(lineFont);
    line.EraseRange(from, end);
    line.InsertChunk(made, from);
    line.Relayout(false);
    return true;
}

void GUIEditBox::ExpandSpecialChunk(int32_t row, int32_t column)
{
    if (row < 0 || row >= static_cast<int32_t>(lines_.size())) return;
    Line& line = *lines_[static_cast<size_t>(row)];
    if (column < 0 || column >= line.Count()) return;
    // A counted copy rather than a reference: the chunk's pen position is still read after the
    // line has let go of it.
    const ChunkPtr special = line.chunks[static_cast<size_t>(column)];
    if (special->kind == kCharacter || !special->object) return;
    const std::string code = "#{" + special->object->text + "}";
    line.EraseRange(column, column + 1);
    for (size_t i = 0; i < code.size(); ++i) {
        ChunkPtr chunk(new Chunk);
        chunk->owner = this;
        chunk->colour = textColour_;
        chunk->character = static_cast<uint8_t>(code[i]);
        // Only the "#" takes the pen position, the mirror of MakeSpecialChunk reading it from
        // there.
        if (i == 0) chunk->penX = special->penX;
        line.InsertChunk(chunk, column + static_cast<int32_t>(i));
    }
    line.Relayout(true);
    if (cursor_.y == row) SetCursor(Point(column + static_cast<int32_t>(code.size()), row), false);
}

// --- undo ---

void GUIEditBox::PushUndo(const UndoRecord& record)
{
    // undoIndex_ names the latest applied record, or -1 for none. A new record cuts off those that
    // could still be redone: with three records and two undone the index is 0, so it becomes 1,
    // the list shrinks to one record and the new one follows.
    if (mode_ != kEditable) return;
    ++undoIndex_;
    undoList_.resize(static_cast<size_t>(undoIndex_));
    undoList_.push_back(record);
}

// Also turns recording back on, so edits after a reset are recorded again.
void GUIEditBox::ResetUndo()
{
    undoList_.clear();
    undoIndex_ = -1;
    recording_ = true;
}

void GUIEditBox::Undo()
{
    if (mode_ != kEditable || undoList_.empty() || undoIndex_ < 0) return;
    const UndoRecord record = undoList_[static_cast<size_t>(undoIndex_--)];
    // Stops the replay from recording its own edits and from converting codes anew; both would
    // disturb the list being walked.
    recording_ = false;
    BeginUpdate();
    if (record.kind == kInserted) {
        TakeOut(record);
    } else if (record.kind == kDeleted) {
        PutBack(record);
    } else if (record.kind == kMadeSpecial) {
        UnmakeSpecial(record);
    }
    EndUpdate();
    recording_ = true;
}

// Mirrors Undo: the index steps forward first and the record is applied in its original direction,
// so an insertion is put back and a deletion taken out again.
void GUIEditBox::Redo()
{
    if (mode_ != kEditable || undoIndex_ >= static_cast<int32_t>(undoList_.size()) - 1) return;
    const UndoRecord record = undoList_[static_cast<size_t>(++undoIndex_)];
    recording_ = false;
    BeginUpdate();
    if (record.kind == kInserted) {
        PutBack(record);
    } else if (record.kind == kDeleted) {
        TakeOut(record);
    } else if (record.kind == kMadeSpecial) {
        RemakeSpecial(record);
    }
    EndUpdate();
    recording_ = true;
}

// A replay returns the box to a state it held, so the length limit does not
// apply: the record's own chunks go back, not its text parsed again.
void GUIEditBox::PutBack(const UndoRecord& record)
{
    SetCursor(record.from, false);
    if (record.lines.empty()) {
        // A record pushed from outside holds only its text.
        InsertText(record.text, 0);
        return;
    }
    std::vector<LinePtr> fragment;
    // The fragment gets cloned chunks, so later edits to the text can't alter the record, which
    // may be replayed again.
    for (const LinePtr& line : record.lines) fragment.push_back(LineLike(*line, Cloned(line->chunks)));
    const int32_t row = cursor_.y;
    const int32_t column = cursor_.x;
    const Point next = PutSpliced(row, column, fragment, Spliced(*lines_[static_cast<size_t>(row)], column, fragment));
    for (size_t i = 0; i < record.lines.size(); ++i) {
        Line& line = *lines_[static_cast<size_t>(row) + i];
        // Splicing gives the first and last lines looks by its own rules; the recorded look
        // replaces them, and measuring has to follow it.
        line.TakeLook(*record.lines[i]);
        line.Relayout(true);
    }
    RecomputeWidths();
    SetCursor(next, false);
}

// Removes the recorded range through DeleteSelection, then gives the remaining line the look
// stored for the state without that text.
void GUIEditBox::TakeOut(const UndoRecord& record)
{
    SelectRange(record.from, record.to);
    DeleteSelection();
    if (!record.without) return;
    Line& line = *lines_[static_cast<size_t>(cursor_.y)];
    line.TakeLook(*record.without);
    line.Relayout(true);
}

void GUIEditBox::UnmakeSpecial(const UndoRecord& record)
{
    const int32_t row = record.from.y, column = record.from.x;
    if (record.lines.empty()) {
        ExpandSpecialChunk(row, column);
        return;
    }
    if (row < 0 || row >= static_cast<int32_t>(lines_.size())) return;
    Line& line = *lines_[static_cast<size_t>(row)];
    // A column that holds a plain character is left alone, since there is no special chunk to turn
    // back.
    if (column < 0 || column >= line.Count() || line.chunks[static_cast<size_t>(column)]->kind == kCharacter) return;
    const std::vector<ChunkPtr> code = Cloned(record.lines[0]->chunks);
    line.EraseRange(column, column + 1);
    line.chunks.insert(line.chunks.begin() + column, code.begin(), code.end());
    line.Relayout(true);
    if (cursor_.y == row) SetCursor(Point(column + static_cast<int32_t>(code.size()), row), false);
}

// Puts back a copy of the chunk made the first time, without asking the managers again. A record
// that lacks it goes through MakeSpecialChunk and may be refused. The cursor moves left as in
// ConvertMarkup.
void GUIEditBox::RemakeSpecial(const UndoRecord& record)
{
    const int32_t row = record.from.y, from = record.from.x, end = record.to.x;
    bool made = false;
    if (!record.made) {
        made = MakeSpecialChunk(row, from, end);
    } else if (row >= 0 && row < static_cast<int32_t>(lines_.size()) && from >= 0 &&
               end <= lines_[static_cast<size_t>(row)]->Count()) {
        Line& line = *lines_[static_cast<size_t>(row)];
        line.EraseRange(from, end);
        line.InsertChunk(Cloned({record.made})[0], from);
        line.Relayout(true);
        made = true;
    }
    if (made && cursor_.y == row && cursor_.x > from)
        SetCursor(Point(std::max(from, cursor_.x - (end - from - 1)), cursor_.y), false);
}

// --- history and substitutions ---

void GUIEditBox::LoadHistoryEntry(const std::string& text)
{
    // Turns off only the codes that ParseText reads, so colour and font codes appear as typed.
    // ConvertMarkup doesn't look at this flag.
    parseMarkup_ = false;
    SetText(text);
    parseMarkup_ = true;
    const int32_t last = static_cast<int32_t>(lines_.size()) - 1;
    SetCursor(Point(lines_[static_cast<size_t>(last)]->Count(), last), false);
}

void GUIEditBox::HistoryPrevious()
{
    EditBoxInputHistory& history = GetEditBoxInputHistory();
    if (history.entries.empty()) return;
    // The index may stand past the end, so it is clamped first. With three entries and index 3,
    // entry 2 is loaded and the index becomes 1. At 0 it stays, and the oldest entry is loaded
    // again.
    history.index = std::max(0, std::min(history.index, static_cast<int32_t>(history.entries.size()) - 1));
    LoadHistoryEntry(history.entries[static_cast<size_t>(history.index)]);
    if (history.index > 0) --history.index;
}

void GUIEditBox::HistoryNext()
{
    EditBoxInputHistory& history = GetEditBoxInputHistory();
    if (history.entries.empty() || history.index >= static_cast<int32_t>(history.entries.size()) - 1) return;
    ++history.index;
    LoadHistoryEntry(history.entries[static_cast<size_t>(history.index)]);
}

// The first key, in table order, that ends the collected characters wins. With "ab:)" and key ":)"
// the last two match, so a cursor at column 10 selects 8 to 10, and the entry's text replaces them
// through the normal insertion path, with its filters and undo records.
void GUIEditBox::ApplySubstitution()
{
    if (substitution_.size() < 2) return;
    for (const auto& entry : GetEditBoxSubstitutions()) {
        const std::string& key = entry.first;
        if (key.empty() || key.size() > substitution_.size() ||
            substitution_.compare(substitution_.size() - key.size(), key.size(), key) != 0)
            continue;
        substitution_ = key;
        const int32_t length = static_cast<int32_t>(key.size());
        SelectRange(Point(std::max(0, cursor_.x - length), cursor_.y), cursor_);
        DeleteSelection();
        InsertText(entry.second, 0);
        substitution_.clear();
        return;
    }
}

// --- font and masking ---

void GUIEditBox::SetFont(int32_t slot)
{
    IntrusivePtr<Font> font = Singleton<LocaleManager>::Instance()->GetFont(slot);
    if (!font || font == font_) return;
    fontSlot_ = slot;
    font_ = font;
    // The masking width belongs to the font and must be renewed before lines are measured again.
    if (maskingChar_) maskingWidth_ = font_->GetCharWidth(maskingChar_);
    const float lineHeight = lineHeightFactor_ * font_->GetHeight();
    // A single-line box takes on the new line height exactly, while a box of several lines only
    // grows when one line would no longer fit.
    if (singleLine_ || lineHeight > height_) SetSize(width_, lineHeight);
    if (reparse_) {
        // Every chunk stays as it is, only measured again in the new font; a
        // line's own font is that of its slot in the new language. Written
        // out and parsed back, typed characters that read as a code would not
        // survive. The records' chunks were measured in the old font.
        const LocaleManager& locale = *Singleton<LocaleManager>::Instance();
        for (const LinePtr& line : lines_) {
            if (line->font) line->SetFont(locale.GetFont(line->fontSlot), line->fontSlot);
            line->Relayout(true);
        }
        ResetUndo();
    }
    RecomputeWidths();
    RebuildLayout();
}

void GUIEditBox::SetMaskingChar(uint8_t character)
{
    maskingChar_ = character;
    // Set before the lines are laid out again, so that they can use the new width; without a font
    // it is 0.
    maskingWidth_ = font_ ? font_->GetCharWidth(character) : 0.0f;
    for (const LinePtr& line : lines_) line->Relayout(false);
    if (updateCounter_ == 0) RecomputeWidths();
    RebuildLayout();
}

// --- clipboard ---

bool GUIEditBox::Copy()
{
    // Only a selectable or editable box copies, and never a masked one,
    // whoever asks: the keys are not the only callers.
    if (mode_ == kViewOnly || maskingChar_ != 0) return false;
    std::string plain, formatted;
    // Both forms cover the selection: one without markup, the other with the codes written out.
    GetText(plain, true, false);
    GetText(formatted, true, true);
    SetClipboardText(plain, formatted);
    return true;
}

void GUIEditBox::Cut()
{
    // The deletion depends on Copy succeeding, so text that was refused to the clipboard is never
    // removed.
    if (Copy() && mode_ == kEditable) DeleteSelection();
}

void GUIEditBox::Paste()
{
    if (mode_ != kEditable) return;
    // The form with codes is requested if at least one kind of markup is enabled. InsertText then
    // applies the character filter, the limit and the undo recording as for other input.
    InsertText(GetClipboardText(enableFormat_ || enableIcons_ || enableLinks_), 0);
}
