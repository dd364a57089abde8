#pragma once
// The news feed's format: the document's first element holds "post" elements
// (exact name); each post holds "background", "title", "summary", "url",
// "comments" and "when" (names in any case; others ignored; a missing one
// leaves its field empty). The literal texts "&#160;" and "&nbsp;" in a value
// are blanks. Only the first posts that the switch buttons' row can show are
// kept; those beyond them are counted, never built.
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

// The first kNewsFeedMaxPosts posts of a whole feed document, its texts
// converted from UTF-8 into the code page, and the number of posts the feed
// holds; false (both untouched) when it is not a document with an element.
bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts,
                   size_t& feedPosts);
bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts);
