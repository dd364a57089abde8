#include "launcher/NewsFeed.h"

#include "core/TextUtils.h"
#include "core/XMLLoader.h"
#include "platform/CodePage.h"

namespace {

std::string FieldText(const XMLElement& element)
{
    std::string text = element.GetText();
    ReplaceAll(text, "&#160;", " ");
    ReplaceAll(text, "&nbsp;", " ");
    return text;
}

// Cuts the text after maxChars characters, UTF-8 sequences counted as one
// (a single-byte code page counts bytes); the bytes left out.
uint64_t CutToCharacters(std::string& text, size_t maxChars, bool utf8)
{
    if (text.size() <= maxChars) return 0;
    size_t end = 0;
    if (!utf8) {
        end = maxChars;
    } else {
        size_t chars = 0;
        for (; end < text.size(); ++end) {
            const bool continuation = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
            if (!continuation && chars++ == maxChars) break;
        }
    }
    const uint64_t leftOut = text.size() - end;
    text.resize(end);
    return leftOut;
}

Post ReadPost(const XMLElement& element, bool utf8, uint64_t& textBytesLeftOut)
{
    Post post;
    std::string* fields[] = {&post.background, &post.title, &post.summary, &post.url, &post.comments, &post.when};
    for (const XMLElement::Child& child : element.GetChildren()) {
        const int32_t index = NewsFeedFieldIndex(child.first);
        if (index >= 0) *fields[index] = FieldText(*child.second);
    }
    textBytesLeftOut += CutToCharacters(post.title, kNewsTitleMaxChars, utf8);
    textBytesLeftOut += CutToCharacters(post.summary, kNewsSummaryMaxChars, utf8);
    return post;
}

// Whether the feed's element is built: the document's element, its first
// posts and their fields. A repeated field takes the place of the one built
// before it, as its value would, so a post holds each field once.
bool KeepInFeed(XMLElement& parent, const std::string& name, int32_t depth, size_t& feedPosts)
{
    if (depth == 1) return true;
    if (depth == 2) {
        if (name != "post") return false;
        return ++feedPosts <= kNewsFeedMaxPosts;
    }
    if (depth > 3) return false;
    const int32_t index = NewsFeedFieldIndex(name);
    if (index < 0) return false;
    for (const XMLElement::Child& child : parent.GetChildren()) {
        if (NewsFeedFieldIndex(child.first) != index) continue;
        const std::string earlier = child.first;
        parent.RemoveChild(earlier);
        break;
    }
    return true;
}

}  // namespace

int32_t NewsFeedFieldIndex(const std::string& tag)
{
    static const char* const kFields[] = {"background", "title", "summary", "url", "comments", "when"};
    const std::string lower = ToLower(tag);
    for (int32_t i = 0; i < 6; ++i)
        if (lower == kFields[i]) return i;
    return -1;
}

bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts,
                   NewsFeedCounts& counts)
{
    if (!document) return false;
    document->Seek(0, BaseFile::kFromStart);
    IntrusivePtr<XMLLoader> loader(new XMLLoader(document));
    loader->SetMaxDepth(kNewsFeedMaxDepth);
    size_t counted = 0;
    loader->SetElementFilter([&counted](XMLElement& parent, const std::string& name, int32_t depth) {
        return KeepInFeed(parent, name, depth, counted);
    });
    IntrusivePtr<XMLElement> root = loader->Load(true, false, codePage);
    if (!root || root->GetChildren().empty()) return false;
    // Without a code page the texts stay UTF-8; code page 65001 is UTF-8 too.
    const bool utf8 = codePage == platform::kCpAcp || codePage == platform::kCpUtf8;
    posts.clear();
    counts = NewsFeedCounts();
    for (const XMLElement::Child& child : root->GetChildren().front().second->GetChildren())
        if (child.first == "post") posts.push_back(ReadPost(*child.second, utf8, counts.textBytesLeftOut));
    counts.posts = counted;
    return true;
}

bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts)
{
    NewsFeedCounts counts;
    return ParseNewsFeed(document, codePage, posts, counts);
}
