// The main screen's news posts: a stack of post panels with one switch button
// each, one post shown at a time, rotated every five seconds while the pointer
// is not over the link area, its link opened on a click.
#include "core/Constants.h"
#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "engine/Keyframe.h"
#include "engine/SceneRepository.h"
#include "launcher/MainScreen.h"
#include "launcher/OpenInShell.h"
#include "launcher/PostManager.h"
#include "launcher/RegistryKey.h"

namespace {

// 1 while the post backgrounds are being built: a crash inside the picture
// decoders leaves it set, and later starts leave the pictures out.
constexpr char kJpegGuardValue[] = "crash_jpeg";

// The z values of the post stack: the post being shown, the one it replaces and all the others
// each get their own, so the incoming post never shares a depth with the one it fades in over.
constexpr float kShownDepth = 0.0f;
constexpr float kPreviousDepth = 1000.0f;
constexpr float kHiddenDepth = 2000.0f;
constexpr uint8_t kCurrentSwitchAlpha = 255;
constexpr uint8_t kOtherSwitchAlpha = 119;

}  // namespace

// Builds panels and switches without pictures, then leaves the decodes to ShowNextPostPicture. The
// component lists and the children of the two roots are emptied together, so that neither keeps
// entries of the former build.
void MainScreen::RebuildPosts()
{
    // Holds a reference so that the screen can't be destroyed while this method still uses its
    // members.
    const IntrusivePtr<MainScreen> self(this);
    LOG_INFO << "MainScreen::RebuildPosts";
    currentPost_ = -1;
    GUIComponentPtr postRoot = GetComponent("root_post");
    GUIComponentPtr switchRoot = GetComponent("root_switch");
    postComponents_.clear();
    switchComponents_.clear();
    if (postRoot) postRoot->RemoveAllChildren();
    if (switchRoot) switchRoot->RemoveAllChildren();
    posts_ = isFirstStart_ ? std::vector<Post>() : Singleton<PostManager>::Instance()->GetPosts();

    RegistryKey key = RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle));
    uint32_t guard = 0;
    if (key.IsOpen() && key.ReadDword(kJpegGuardValue, guard))
        LOG_INFO << "MainScreen::RebuildPosts: is_jpeg_crashed: " << static_cast<int32_t>(guard);
    // A 1 read here was left by an earlier build and stays as it is. Any other value, or none,
    // counts as 0, and the guard is then stored before the first decode, so that a crash finds it
    // already written.
    if (guard != 1) {
        guard = 0;
        if (key.IsOpen()) key.WriteDword(kJpegGuardValue, 1);
    }

    IntrusivePtr<PanelSkin> frame = Singleton<SceneRepository>::Instance()->GetPanel("frame0");
    // Without both roots and both templates nothing is built: posts_ may then hold entries while
    // the component lists stay empty.
    if (postRoot && switchRoot && postTemplate_ && switchTemplate_)
        for (size_t i = 0; i < posts_.size(); ++i) BuildPost(i, frame, *postRoot, *switchRoot);

    // Each picture's decode may take a good part of a second: the pictures
    // come one a frame from the next frame on (ShowNextPostPicture), the
    // guard set until the last has come. After a crash they are left out.
    nextPostPicture_ = guard == 1 ? postComponents_.size() : 0;
    // Only a guard set by this build may be cleared later; one that was found set keeps its 1.
    clearJpegGuard_ = key.IsOpen() && guard == 0;
    // With no component there is no decode to wait for, so the guard is cleared at once. When the
    // pictures are left out, the call returns without writing.
    if (!ArePostPicturesPending()) EndPostPictures();
    SwitchToPost(0);
}

// With three posts, three calls take the indexes 0, 1 and 2, and the third one also ends the
// guard. Further calls return at the first line.
void MainScreen::ShowNextPostPicture()
{
    if (!ArePostPicturesPending()) return;
    // Advances before the decode and whether or not the post has a "bg" child, so a post without
    // one can't hold up the rest.
    const size_t index = nextPostPicture_++;
    if (GUIComponentPtr bg = postComponents_[index]->FindChild("bg"))
        if (bg->GetNode()) bg->GetNode()->SetTexture(posts_[index].background);
    if (ArePostPicturesPending()) return;
    LOG_INFO << "MainScreen::ShowNextPostPicture: every post has its picture";
    EndPostPictures();
}

void MainScreen::EndPostPictures()
{
    if (!clearJpegGuard_) return;
    clearJpegGuard_ = false;
    RegistryKey key = RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(Constants::kGameTitle));
    if (key.IsOpen()) key.WriteDword(kJpegGuardValue, 0);
}

// Adds one entry to each component list, whatever optional children the template lacks. Called in
// index order, it keeps posts_, postComponents_ and switchComponents_ parallel, which the other
// methods rely on when they use one index for all three.
void MainScreen::BuildPost(size_t index, const IntrusivePtr<PanelSkin>& frame, GUIComponent& postRoot,
                           GUIComponent& switchRoot)
{
    const Post& post = posts_[index];
    GUIComponentPtr component(new GUIComponent(&postRoot, *postTemplate_));
    component->SetVisible(false);
    if (GUIComponentPtr title = component->FindChild("title")) title->SetCaption(post.title);
    if (GUIComponentPtr shadow = component->FindChild("title_shadow")) shadow->SetCaption(post.title);
    GUIComponentPtr description = component->FindChild("description");
    if (description) description->SetCaption(post.summary);
    // The frame is sized from the caption's bounds, so the summary must be set before this point.
    if (frame && description && description->GetCaptionNode() && description->GetNode()) {
        Vector2 lt, rb;
        description->GetCaptionNode()->GetBounds(lt, rb, true, false);
        // Inverted bounds count as zero, so the frame never gets smaller than its margin of 10.
        const float w = rb.x > lt.x ? rb.x - lt.x : 0.0f;
        const float h = rb.y > lt.y ? rb.y - lt.y : 0.0f;
        SceneNodePtr box = frame->CreateNode(w + kDescriptionFrameMargin, h + kDescriptionFrameMargin,
                                             kDescriptionFrameColor, kDescriptionFrameColor, nullptr, Vector2(),
                                             Vector2());
        if (box) {
            // Centres the box on the text: a caption of 300 by 51 gets a box of 310 by 61 at (150,
            // -25.5), which leaves 5 on each side.
            box->SetPosition(w * 0.5f, h * -0.5f, 0.0f);
            box->SetLayer(GetLayer(), true);
            description->GetNode()->Attach(box);
        }
    }
    postComponents_.push_back(component);

    GUIComponentPtr button(new GUIComponent(&switchRoot, *switchTemplate_));
    const Vector3 at = button->GetPosition();
    // The list's size before the push is the button's place in the row: the first stands at 0, the
    // third at 116. Only z comes from the template.
    button->SetPosition(kSwitchSpacing * static_cast<float>(switchComponents_.size()), 0.0f, at.z);
    button->SetTag(static_cast<int64_t>(index));
    button->SetEventCallback(kEventClick, &MainScreen::OnSwitchClick);
    switchComponents_.push_back(button);
}

// Keeps two posts visible, the new one and the one it replaces, so that the old one still shows
// while the new one fades in. The post before those is hidden by this call.
void MainScreen::SwitchToPost(int32_t n)
{
    LOG_INFO << "MainScreen::SwitchToPost: " << n;
    // Restarts the rotation's wait, so a post chosen by a click also gets its full five seconds.
    lastPostSwitch_ = Now();
    const int32_t previous = currentPost_;
    for (size_t i = 0; i < switchComponents_.size(); ++i) {
        const bool current = static_cast<int32_t>(i) == n;
        // The current post's switch takes no click, so a click can't restart the fade of the post
        // already shown.
        switchComponents_[i]->SetEnabled(!current);
        if (const SceneNodePtr& node = switchComponents_[i]->GetNode())
            node->SetAlpha(current ? kCurrentSwitchAlpha : kOtherSwitchAlpha);
    }
    for (size_t i = 0; i < postComponents_.size(); ++i) {
        const int32_t at = static_cast<int32_t>(i);
        GUIComponent& post = *postComponents_[i];
        post.SetVisible(at == n || at == previous);
        const Vector3 p = post.GetPosition();
        const float z = at == n ? kShownDepth : (at == previous ? kPreviousDepth : kHiddenDepth);
        post.SetPosition(p.x, p.y, z);
        if (at != n || !post.GetNode()) continue;
        const SceneNodePtr& node = post.GetNode();
        node->SetAlpha(0);
        // Drops what is left of an earlier fade, then goes from alpha 0 to opaque white in 500 ms.
        // The end time is taken from the node's own clock, not from the screen's.
        node->ClearKeyframes();
        KeyframePtr fade(new Keyframe(node->Now() + kPostFadeMs));
        fade->SetColor(0xFFFFFFFFu);
        node->AddKeyframe(fade);
    }
    // Becomes -1 when there is no such post, as after SwitchToPost(0) on an empty list;
    // OnLinkClick then does nothing.
    currentPost_ = n >= 0 && n < static_cast<int32_t>(posts_.size()) ? n : -1;
}

void MainScreen::RotatePosts(int64_t now)
{
    const bool over = linkArea_ && linkArea_->HitTest(Input().mouseX, Input().mouseY);
    if (posts_.empty() || now - lastPostSwitch_ <= kPostRotationMs) return;
    // The wait restarts even when the pointer holds the post. After a switch at 10000 the next is
    // due at 15001; if the pointer is over the link area then, the next try comes at 20002.
    lastPostSwitch_ = now;
    // Wraps around: with three posts, 2 is followed by 0, and -1 also leads to 0.
    if (!over) SwitchToPost((currentPost_ + 1) % static_cast<int32_t>(posts_.size()));
}

void MainScreen::OnSwitchClick(const GUIComponentPtr& component, int32_t, int32_t)
{
    if (MainScreenPtr screen = Find()) screen->SwitchToPost(static_cast<int32_t>(component->GetTag()));
}

void MainScreen::OnLinkClick(const GUIComponentPtr&, int32_t, int32_t)
{
    MainScreenPtr screen = Find();
    if (!screen) return;
    const int32_t current = screen->currentPost_;
    if (current < 0 || current >= static_cast<int32_t>(screen->posts_.size())) return;
    // A copy, so the referrer is added for this click only and the post keeps its own url.
    std::string url = screen->posts_[static_cast<size_t>(current)].url;
    if (url.empty()) return;
    screen->tracking_.AddReferrer(url);
    OpenInShell(url);
}
