// Keyframed channels over time: starting points, targets, truncation, re-timing.
#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestSupport.h"

using namespace scenetest;

namespace {

KeyframePtr At(int64_t time) { return KeyframePtr(new Keyframe(time)); }

// Keyframes written at 0 and 1000 ms, moved onto 5000 as a fresh instance is.
SceneNodePtr RetimedNode(const NodeClock& clock, const KeyframePtr& first, const KeyframePtr& second)
{
    SceneNodePtr node = MakeNode(clock.Timer());
    node->AddKeyframe(first);
    node->AddKeyframe(second);
    // The shift adds 5000 to the timeline, so the keyframes written at 0 and 1000 are reached at
    // 5000 and 6000.
    node->ShiftTime(5000, true);
    return node;
}

// The value is the share of the way from the first keyframe to the second, from which the expected
// value of every channel is worked out.
struct Step {
    int64_t now;
    float value;
};

TEST(KeyframeTest, PositionRotationAndScaleAtStartBetweenAndAfterTheLast)
{
    // The share is (now - 5000) / 1000, held at 1 after the last keyframe: 5250 gives 0.25, so x
    // is 25, y is -10 and the scale is 1.5 by 2.
    const Step steps[] = {{5000, 0.0f}, {5250, 0.25f}, {5500, 0.5f}, {5900, 0.9f}, {6000, 1.0f}, {7000, 1.0f}};
    NodeClock clock;
    KeyframePtr a = At(0), b = At(1000);
    a->SetPosition({0, 0, 0});
    b->SetPosition({100, -40, 0});
    a->SetRotation(0.0f);
    b->SetRotation(2.0f);
    a->SetScale({1, 1});
    b->SetScale({3, 5});
    SceneNodePtr node = RetimedNode(clock, a, b);
    for (const Step& s : steps) {
        clock.AdvanceTo(s.now);
        node->Update();
        EXPECT_NEAR(100.0f * s.value, node->GetPosition().x, 1e-3) << s.now;
        EXPECT_NEAR(-40.0f * s.value, node->GetPosition().y, 1e-3) << s.now;
        EXPECT_NEAR(2.0f * s.value, node->GetRotation(), 1e-5) << s.now;
        EXPECT_NEAR(1.0f + 2.0f * s.value, node->GetScale().x, 1e-5) << s.now;
        EXPECT_NEAR(1.0f + 4.0f * s.value, node->GetScale().y, 1e-5) << s.now;
        // Update must also carry the new position into the world position, which equals the local
        // one for this node.
        EXPECT_NEAR(100.0f * s.value, node->GetWorldPosition().x, 1e-3) << "refreshed at " << s.now;
    }
}

TEST(KeyframeTest, ColourBytesAreTruncatedTowardZero)
{
    // The change of a byte is truncated, then added to its starting value. At 5250 alpha changes
    // by -63.75, cut to -63, giving 192 or 0xC0, while the others rise by 63.75, cut to 63 or
    // 0x3F. Truncating the finished sum would give 0xBF for alpha.
    struct ColourStep {
        int64_t now;
        uint32_t colour;
    } steps[] = {
        {5000, 0xFF000000}, {5250, 0xC03F3F3F}, {5500, 0x807F7F7F}, {5999, 0x01FEFEFE}, {6000, 0x00FFFFFF},
        {8000, 0x00FFFFFF},
    };
    NodeClock clock;
    KeyframePtr a = At(0), b = At(1000);
    a->SetColor(0xFF000000);
    b->SetColor(0x00FFFFFF);
    SceneNodePtr node = RetimedNode(clock, a, b);
    for (const ColourStep& s : steps) {
        clock.AdvanceTo(s.now);
        node->Update();
        for (uint32_t c : node->GetMesh().colors) EXPECT_EQ(s.colour, c) << std::hex << s.now;
    }
}

TEST(KeyframeTest, ChannelsWithoutKeyframesAreLeftToOtherCode)
{
    NodeClock clock;
    KeyframePtr a = At(0), b = At(1000);
    a->SetRotation(0.0f);
    b->SetRotation(1.0f);
    SceneNodePtr node = RetimedNode(clock, a, b);
    node->SetVelocity({100, 0, 0});
    node->SetColor(0xFF123456);
    // This first update gives the motion its starting time; the next one, 500 ms later, moves the
    // node by 100 × 0.5 = 50 while the rotation follows its keyframes.
    clock.AdvanceTo(5000);
    node->Update();
    clock.AdvanceTo(5500);
    node->Update();
    EXPECT_NEAR(50.0f, node->GetPosition().x, 1e-3);
    EXPECT_NEAR(0.5f, node->GetRotation(), 1e-5);
    EXPECT_EQ(0xFF123456u, node->GetMesh().colors[0]);
}

// A target at its channel's own starting time (here after the node's timer was
// moved back) forms no fraction: the channels stay where they were.
TEST(KeyframeTest, TargetAtTheStartingTimeLeavesTheChannelsAlone)
{
    NodeClock clock;
    clock.Advance(500);
    SceneNodePtr node = MakeNode(clock.Timer());
    node->Update();
    KeyframePtr k = At(500);
    k->SetPosition({7, 8, 0});
    k->SetRotation(0.25f);
    k->SetScale({2, 2});
    k->SetColor(0xFF00FF00);
    node->AddKeyframe(k);
    EXPECT_EQ(Vector3(7, 8, 0), node->GetPosition()) << "a keyframe not later than the last update applies at once";
    // The time is now 100, but the channels start at 500, where the keyframe was applied, and the
    // target is 500 too. The span is zero, so dividing by it has to be avoided.
    clock.Advance(-400);
    node->Update();
    EXPECT_EQ(Vector3(7, 8, 0), node->GetPosition());
    EXPECT_EQ(0.25f, node->GetRotation());
    EXPECT_EQ(Vector2(2, 2), node->GetScale());
    EXPECT_EQ(0xFF00FF00u, node->GetMesh().colors[0]);
}

// The node keeps the keyframe object it already has and takes over the whole set of values from
// the second: the scale arrives and the position, which the second lacks, is gone. The two are not
// merged.
TEST(KeyframeTest, SameTimeReplacesTheValues)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    KeyframePtr first = At(300), second = At(300);
    first->SetPosition({1, 0, 0});
    second->SetScale({4, 4});
    node->AddKeyframe(first);
    node->AddKeyframe(second);
    ASSERT_EQ(1u, node->GetKeyframes().size());
    EXPECT_EQ(first, node->FindKeyframe(300));
    EXPECT_FALSE(first->HasPosition());
    EXPECT_TRUE(first->HasScale());
    EXPECT_FALSE(node->FindKeyframe(301));
}

TEST(KeyframeTest, FadeInAndItsRemoval)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    // Alpha runs from 0 at 1000 to 255 at 2000, and the other bytes stay at 0xFF. Halfway it is
    // 127.5, truncated to 0x7F.
    node->SetFade(true, 1000, 2000, 0, 255);
    clock.AdvanceTo(1000);
    node->Update();
    EXPECT_EQ(0x00FFFFFFu, node->GetMesh().colors[0]);
    clock.AdvanceTo(1500);
    node->Update();
    EXPECT_EQ(0x7FFFFFFFu, node->GetMesh().colors[0]);
    node->SetFade(false, 0, 0, 0, 0);
    EXPECT_TRUE(node->GetKeyframes().empty());
    node->SetColor(0xFF0000FF);
    // 1800 lies inside the former fade, so a keyframe left behind would overwrite the colour just
    // set.
    clock.AdvanceTo(1800);
    node->Update();
    EXPECT_EQ(0xFF0000FFu, node->GetMesh().colors[0]);
}

TEST(KeyframeTest, CopyTakesItsStartingPointsAfresh)
{
    NodeClock clock;
    KeyframePtr a = At(0), b = At(1000);
    a->SetPosition({0, 0, 0});
    b->SetPosition({100, 0, 0});
    SceneNodePtr node = RetimedNode(clock, a, b);
    clock.AdvanceTo(5500);
    node->Update();
    // This is the time of the last keyframe passed, not of the last update, which was at 5500.
    EXPECT_EQ(5000, node->GetLastAppliedTime());
    SceneNodePtr copy(static_cast<SceneNode*>(node->Clone(true).get()));
    EXPECT_EQ(-1, copy->GetLastAppliedTime());
    ASSERT_EQ(2u, copy->GetKeyframes().size());
    // The done flag is copied with the keyframe, yet it must not keep the copy from applying it
    // again. The copy was made at x = 50; starting from there instead of from the first keyframe's
    // 0 would give 87.5 at 5750, not 75.
    EXPECT_TRUE(copy->GetKeyframes().begin()->get()->IsDone());
    clock.AdvanceTo(5750);
    copy->Update();
    // The copy walks its copied timeline from the start again.
    EXPECT_NEAR(75.0f, copy->GetPosition().x, 1e-3);
    clock.AdvanceTo(5875);
    copy->Update();
    EXPECT_NEAR(87.5f, copy->GetPosition().x, 1e-3);
}

TEST(KeyframeTest, PurgeAndDisable)
{
    NodeClock clock;
    SceneNodePtr node = MakeNode(clock.Timer());
    KeyframePtr a = At(100), b = At(200);
    a->SetPosition({1, 0, 0});
    b->SetColor(0xFF000000);
    node->AddKeyframe(a);
    node->AddKeyframe(b);
    // The second keyframe holds nothing but a colour, so with that channel gone it is empty and is
    // removed; the one with a position stays.
    node->DisableChannel(KeyframeNode::kColorChannel);
    ASSERT_EQ(1u, node->GetKeyframes().size());
    clock.AdvanceTo(150);
    node->Update();
    node->SetChildrenChanged(true);
    node->Update();
    EXPECT_TRUE(node->GetKeyframes().empty()) << "the passed keyframe is purged once children changed";
    node->ClearKeyframes();
    EXPECT_EQ(-1, node->GetLastAppliedTime());
}

}  // namespace
