// The edit box's length limit: how much of an insertion goes in, the text
// counted as the box would write it back (colour, pen and font codes included,
// a break counting two).
//
// An insertion that fits goes in whole. One that does not is cut at the
// longest start that fits, never inside a code. Measuring a start means parsing
// it and writing out the lines it makes, so the cut is found by halving, which
// relies on how the written length grows as the cut moves later:
// - Within one line of the inserted text it never falls: each chunk added
//   writes at least its own byte, and a colour code it spares the text after
//   it is a code it writes itself.
// - Across a break it can fall: the text after the cursor moves to the start
//   of a line, where a chunk in the text colour needs no colour code, and the
//   insertion's first line gives up its font override. Yet from the start of
//   one inserted line to the start of the next it grows, and no cut inside a
//   line is shorter than that line's start.
// So the search halves over the starts of the inserted lines for the last one
// that fits, then over the cuts inside that line. When a code runs across the
// break, the line's first cut lies beyond its start and may not fit; the search
// then goes back a line, a few times at most, as a break spares one colour code.
// Inside the first line, a font code changes the cursor line's font override
// and so the length of its code, which the box's own font writes as nothing;
// there the cut found fits but may not be the longest that does.
#include <algorithm>
#include <functional>

#include "gui/GUIEditBox.h"

namespace {

// The length of lines written with markup and joined by breaks.
int32_t LengthOf(const std::vector<GUIEditBox::LinePtr>& lines)
{
    std::string text;
    for (const GUIEditBox::LinePtr& line : lines) line->GetText(text, 0, line->Count(), true);
    return static_cast<int32_t>(text.size() + 2 * (lines.size() - 1));
}

// The places where the text may be cut, in order: those that no "#{" or "#["
// before them reaches with its closing "}" or "]" (one without a closing
// reaches the end). Every opening before such a cut reads the same in each
// start that ends there or later, so a longer start parses into more chunks
// after the same ones.
std::vector<size_t> CutsOutsideCodes(const std::string& text)
{
    const size_t n = text.size();
    std::vector<size_t> cuts;
    size_t reach = 0;
    // The first "}" and "]" from where the last search began; openings come in
    // order, so each search goes on from the last.
    size_t brace = 0, bracket = 0;
    auto closing = [&text, n](size_t& at, char close, size_t from) {
        at = std::max(at, from);
        while (at < n && text[at] != close) ++at;
        return at;
    };
    for (size_t c = 0; c <= n; ++c) {
        if (c == 0 || reach < c) cuts.push_back(c);
        if (c + 1 < n && text[c] == '#' && (text[c + 1] == '{' || text[c + 1] == '['))
            reach = std::max(reach, text[c + 1] == '{' ? closing(brace, '}', c + 2) : closing(bracket, ']', c + 2));
    }
    return cuts;
}

// The last of the cuts [first, past) that fits, the first fitting and the
// later ones fitting up to some cut and no more.
size_t LastFitting(const std::vector<size_t>& cuts, size_t first, size_t past,
                   const std::function<bool(size_t)>& fits)
{
    while (past - first > 1) {
        const size_t mid = first + (past - first) / 2;
        if (fits(cuts[mid])) first = mid;
        else past = mid;
    }
    return cuts[first];
}

}  // namespace

size_t GUIEditBox::CutToLimit(const std::string& text, uint32_t colour, std::vector<LinePtr>& parsed)
{
    const int32_t length = GetTextLength();
    if (maxTextLength_ - length < 1) return 0;
    const Line& current = *lines_[static_cast<size_t>(cursor_.y)];
    const int32_t column = std::min(cursor_.x, current.Count());
    const int32_t others = length - current.textLength;
    size_t measured = 0;
    const std::function<bool(size_t)> fits = [&](size_t cut) {
        measured = cut;
        ParseColoured(text.substr(0, cut), colour, parsed);
        return others + LengthOf(Spliced(current, column, parsed)) <= maxTextLength_;
    };
    if (fits(text.size())) return text.size();

    // Where each line of the text starts; the first start, taking nothing, fits.
    std::vector<size_t> starts(1, 0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(i + 1);
    size_t line = 0, past = starts.size();
    while (past - line > 1) {
        const size_t mid = line + (past - line) / 2;
        if (fits(starts[mid])) line = mid;
        else past = mid;
    }

    const std::vector<size_t> cuts = CutsOutsideCodes(text);
    size_t cut = 0;
    for (;; --line) {
        const size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
        const auto first = std::lower_bound(cuts.begin(), cuts.end(), starts[line]);
        const auto after = std::upper_bound(first, cuts.end(), end);
        if (first != after && fits(*first)) {
            cut = LastFitting(cuts, static_cast<size_t>(first - cuts.begin()), static_cast<size_t>(after - cuts.begin()),
                              fits);
            break;
        }
        if (line == 0) break;
    }
    if (cut > 0 && measured != cut) fits(cut);
    return cut;
}
