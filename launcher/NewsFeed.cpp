#include "launcher/NewsFeed.h"

#include "core/TextUtils.h"
#include "core/XMLLoader.h"

namespace {

std::string FieldText(const XMLElement& element)
{
    std::string text = element.GetText();
    ReplaceAll(text, "&#160;", " ");
    ReplaceAll(text, "&nbsp;", " ");
    return text;
}

Post ReadPost(const XMLElement& element)
{
    Post post;
    std::string* fields[] = {&post.background, &post.title, &post.summary, &post.url, &post.comments, &post.when};
    for (const XMLElement::Child& child : element.GetChildren()) {
        const int32_t index = NewsFeedFieldIndex(child.first);
        if (index >= 0) *fields[index] = FieldText(*child.second);
    }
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
                   size_t& feedPosts)
{
    if (!document) return false;
    document->Seek(0, BaseFile::kFromStart);
    IntrusivePtr<XMLLoader> loader(new XMLLoader(document));
    size_t counted = 0;
    loader->SetElementFilter([&counted](XMLElement& parent, const std::string& name, int32_t depth) {
        return KeepInFeed(parent, name, depth, counted);
    });
    IntrusivePtr<XMLElement> root = loader->Load(true, false, codePage);
    if (!root || root->GetChildren().empty()) return false;
    posts.clear();
    for (const XMLElement::Child& child : root->GetChildren().front().second->GetChildren())
        if (child.first == "post") posts.push_back(ReadPost(*child.second));
    feedPosts = counted;
    return true;
}

bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts)
{
    size_t feedPosts = 0;
    return ParseNewsFeed(document, codePage, posts, feedPosts);
}
