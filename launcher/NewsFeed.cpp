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

}  // namespace

int32_t NewsFeedFieldIndex(const std::string& tag)
{
    static const char* const kFields[] = {"background", "title", "summary", "url", "comments", "when"};
    const std::string lower = ToLower(tag);
    for (int32_t i = 0; i < 6; ++i)
        if (lower == kFields[i]) return i;
    return -1;
}

bool ParseNewsFeed(const IntrusivePtr<BaseFile>& document, int32_t codePage, std::vector<Post>& posts)
{
    if (!document) return false;
    document->Seek(0, BaseFile::kFromStart);
    IntrusivePtr<XMLLoader> loader(new XMLLoader(document));
    IntrusivePtr<XMLElement> root = loader->Load(true, false, codePage);
    if (!root || root->GetChildren().empty()) return false;
    posts.clear();
    for (const XMLElement::Child& child : root->GetChildren().front().second->GetChildren())
        if (child.first == "post") posts.push_back(ReadPost(*child.second));
    return true;
}
