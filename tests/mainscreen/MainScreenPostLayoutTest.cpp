// One news post as a returning player sees it, over a plain picture of the
// post area's size: the description's pixels (what its caption adds to the
// frame) lie inside the post area and inside its translucent frame (what the
// frame adds once the caption is hidden), and the title's inside its box of
// the screen file. A short and a long summary, in the language of the
// process's locale (English or Russian).
#include "gui/LocaleManager.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/mainscreen/MainScreenFixture.h"

namespace mainscreentest {
namespace {

using qvtest::ChangedPixels;
using qvtest::ExpectWithin;
using qvtest::Image;
using qvtest::PixelBox;

// The picture, a plain colour the size of the post area.
constexpr uint32_t kAreaPicture = 0xFF305878u;
constexpr int kAreaWidth = 890, kAreaHeight = 290;
// Window pixels of the post area: the picture's 890 x 290 about "root_post",
// 75 above the window's centre (the half-covered columns at its ends left out).
const PixelBox kPostArea{945 / 2 - kAreaWidth / 2 + 1, 500 / 2 - 75 - kAreaHeight / 2, 945 / 2 + kAreaWidth / 2 + 1,
                         500 / 2 - 75 + kAreaHeight / 2};
// The title's box: 700 x 40 about its place, 80 left of and 100 above the post's centre.
const PixelBox kTitleBox{945 / 2 - 80 - 350, 500 / 2 - 75 - 100 - 20, 945 / 2 - 80 + 350 + 1, 500 / 2 - 75 - 100 + 20};

struct PostCase {
    const char* name;
    const char* title[2];    // English, Russian
    const char* summary[2];  // English, Russian
};

const PostCase kPosts[] = {
    {"short", {"Build 16", "Сборка 16"}, {"What is new in build 16.", "Что нового в сборке 16."}},
    {"long",
     {"Build 16: the old mill", "Сборка 16: старая мельница"},
     {"Build 16 brings the old mill as a new arena, three quests around it, a trader who sells maps of the valley, "
      "and a world that loads twice as fast on every machine, old or new.",
      "В сборке 16 старая мельница стала новой ареной, вокруг неё три задания, торговец продаёт карты долины, а мир "
      "загружается вдвое быстрее на любой машине, старой или новой."}},
};

void PrintTo(const PostCase& post, std::ostream* out) { *out << post.name; }

std::string OnePostFeed(const std::string& title, const std::string& summary)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n<post><background>/news/img/area.png</background>"
           "<title>" + title + "</title><summary>" + summary + "</summary><url>/news/post/16/</url>"
           "<comments>c</comments><when>w</when></post>\n</posts>\n";
}

Image Of(const std::vector<uint32_t>& pixels) { return Image{screentest::kWidth, screentest::kHeight, pixels}; }

class MainScreenPostLayoutTest : public MainScreenTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(MainScreenPostLayoutTest, TheDescriptionStandsInsideThePostAreaAndItsFrame)
{
    const PostCase& post = GetParam();
    const int language = Singleton<LocaleManager>::Instance()->GetCodePage() == 1251 ? 1 : 0;
    const std::string name = std::string("post_") + post.name + (language ? "_ru" : "_en");
    enginetest::WritePng(LauncherWorld::Get().Www() / "news/img/area.png", kAreaWidth, kAreaHeight,
                         std::vector<uint32_t>(kAreaWidth * kAreaHeight, kAreaPicture));
    LoadFeed(OnePostFeed(post.title[language], post.summary[language]));
    OpenScreen();
    ASSERT_TRUE(WaitFor([&] { return screen_->ArePostsBuilt(); }));
    ASSERT_EQ(screen_->GetPostComponents().size(), 1u);
    const GUIComponentPtr& shown = screen_->GetPostComponents()[0];
    const GUIComponentPtr description = shown->FindChild("description");
    ASSERT_TRUE(description && description->GetCaptionNode());
    Advance(MainScreen::kPostFadeMs + 100);

    const Image whole = Of(DrawnFrame());
    description->GetCaptionNode()->SetVisible(false, true, true);
    const Image framed = Of(DrawnFrame());
    description->SetVisible(false);
    const Image untitled = Of(DrawnFrame());
    for (const char* title : {"title", "title_shadow"}) shown->FindChild(title)->SetVisible(false);
    const Image bare = Of(DrawnFrame());

    // Away from every text: the picture alone, at its own colour.
    qvtest::ExpectProbes(bare, {{kPostArea.right - 30, kPostArea.bottom - 30, qvtest::RgbOf(kAreaPicture), "picture"},
                                {kPostArea.left + 30, kPostArea.top + 10, qvtest::RgbOf(kAreaPicture), "picture"}},
                         name + "_bare");
    const PixelBox text = ChangedPixels(whole, framed);
    const PixelBox frame = ChangedPixels(framed, untitled);
    const PixelBox title = ChangedPixels(untitled, bare);
    ExpectWithin(whole, text, "the description", kPostArea, "the post area", name);
    ExpectWithin(whole, text, "the description", frame, "its frame", name);
    ExpectWithin(whole, frame, "the frame", kPostArea, "the post area", name);
    ExpectWithin(whole, title, "the title and its shadow", kTitleBox, "the title's box", name);
}

INSTANTIATE_TEST_SUITE_P(Summaries, MainScreenPostLayoutTest, ::testing::ValuesIn(kPosts));

}  // namespace
}  // namespace mainscreentest
