#pragma once
// A node whose position, rotation, scale and colour follow a timeline of
// keyframes: linear between two keyframes carrying a channel, held before the
// first and after the last. Times are the node's timer's.
#include <cstdint>
#include <set>

#include "engine/Keyframe.h"
#include "engine/VisualNode.h"

class KeyframeNode : public VisualNode {
public:
    // Channel kinds of DisableChannel.
    enum Channel { kPositionChannel = 0, kScaleChannel = 1, kRotationChannel = 2, kColorChannel = 3 };

    struct TimeOrder {
        bool operator()(const KeyframePtr& a, const KeyframePtr& b) const { return a->GetTime() < b->GetTime(); }
    };
    using KeyframeSet = std::set<KeyframePtr, TimeOrder>;

    KeyframeNode() = default;
    // Own copies of the keyframes; starting points are taken afresh.
    KeyframeNode(const KeyframeNode& other);

    void Update() override;
    IntrusivePtr<HierarchyNode> CloneNode(bool withPrototype) const override;
    void ShiftTime(int64_t delta, bool recursive) override;

    // A keyframe at an existing time replaces that keyframe's values.
    void AddKeyframe(const KeyframePtr& keyframe);
    KeyframePtr FindKeyframe(int64_t time) const;
    void RefreshChannels();
    void DisableChannel(int32_t kind);
    void PurgeKeyframes();
    void ClearKeyframes();
    // Colour keyframes at t0 and t1: white with alpha a0, then a1; off removes
    // every colour target.
    void SetFade(bool on, int64_t t0, int64_t t1, uint8_t a0, uint8_t a1);

    const KeyframeSet& GetKeyframes() const { return keyframes_; }
    int64_t GetLastAppliedTime() const { return lastAppliedTime_; }

private:
    template <class Value>
    struct ChannelState {
        int64_t startTime = 0;
        Value start{};
        bool on = false;
    };
    template <class Value>
    static void TakeStartIfUnset(ChannelState<Value>& c, int64_t now, const Value& current)
    {
        if (c.startTime != 0) return;
        c.startTime = now;
        c.start = current;
    }
    // The channel's value now: its start without a target, else the linear
    // step towards the target. False when a target lies at the start's own time
    // (no fraction can be formed): the channel is then left alone.
    template <class Value, class Getter>
    static bool ValueAt(const ChannelState<Value>& c, const Keyframe* target, Getter get, int64_t now, Value& out)
    {
        if (!target) {
            out = c.start;
            return true;
        }
        if (target->GetTime() == c.startTime) return false;
        const float f = static_cast<float>(now - c.startTime) / static_cast<float>(target->GetTime() - c.startTime);
        out = c.start + ((target->*get)() - c.start) * f;
        return true;
    }
    void ApplyKeyframeAtOnce(const Keyframe& k);
    void TakeStartingPoint(const Keyframe& k);

    KeyframeSet keyframes_;
    int64_t lastAppliedTime_ = -1;
    ChannelState<Vector3> position_;
    ChannelState<float> rotation_;
    ChannelState<Vector2> scale_;
    ChannelState<uint32_t> color_;
};

using KeyframeNodePtr = IntrusivePtr<KeyframeNode>;
