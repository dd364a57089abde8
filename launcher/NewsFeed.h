#pragma once
// The news feed's format: the document's first element holds "post" elements
// (exact name); each post holds "background", "title", "summary", "url",
// "comments" and "when" (names in any case; others ignored; a missing one
// leaves its field empty). The literal texts "&#160;" and "&nbsp;" in a value
// are blanks. Only the first posts that the switch buttons' row can show are
// kept; those beyond them are counted, never built. Titles and summaries keep
// what their captions can show.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "launcher/Post.h"

// A post's field by its element name in any case: 0 background, 1 title,
// 2 summary, 3 url, 4 comments, 5 when; -1 for any other name.
int32_t NewsFeedFieldIndex(const std::string& tag);

// The switch buttons stand 58 apart from the left end of the 890 wide link
// area on the 945 wide window: 15 of them fit in it.
constexpr size_t kNewsFeedMaxPosts = 15;

// What a post's captions can show, in characters of the code page: the
// caption's lines (its height over the font's line height, a part line
// counted whole) times the characters of a wrapped line at the font's
// narrowest advance (the wrap lets a line run 5 pixels past the width).
// Title: 700 x 40 in the title font, 22 pixel lines, glyphs from 6 pixels:
// 2 lines of 118. Summary (the description): 600 x 80 in the popup font,
// 17 pixel lines, glyphs from 4 pixels: 5 lines of 152.
constexpr size_t kNewsTitleMaxChars = 2 * 118;
constexpr size_t kNewsSummaryMaxChars = 5 * 152;

// A feed of 15 posts with their texts at those bounds, written with a
// character reference for every character, takes well under 1 MiB; the
// feed's answer and its saved copy are refused past this.
constexpr int32_t kNewsFeedMaxBytes = 4 << 20;
// A feed nests three levels (document, post, field): elements deeper than
// this make it malformed.
constexpr int32_t kNewsFeedMaxDepth = 64;

struct NewsFeedCounts {
    size_t posts = 0;               // the feed's posts, those left out included
    uint64_t textBytesLeftOut = 0;  // of the kept posts' titles and summaries
};

// The first kNewsFeedMaxPosts posts of a whole feed document, its texts
// converted from UTF-8 into the code page (0 keeps UTF-8) and the titles and
// summaries cut at a character boundary to what their captions can show;
// false (posts and counts untouched) when it is not a document with an element.
bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts,
                   NewsFeedCounts& counts);
bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts);
