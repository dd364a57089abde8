/*
 * Moves a node along a set of keyframes sorted by time. Each Update turns the keyframes that have
 * come due into the starting points of their channels, finds for each channel the next keyframe
 * still ahead, and sets a value between the two. The editing methods work on that same set, and
 * RefreshChannels works out from it which channels are driven. Two values serve as marks: a
 * channel start time of 0 means no start has been taken, and a lastAppliedTime_ of -1 means no
 * keyframe has been reached.
 */
#include "engine/KeyframeNode.h"

#include <algorithm>

// Sharing the Keyframe objects would let ShiftTime or DisableChannel on one node alter the other.
// The start times stay at 0 and lastAppliedTime_ at -1, so the copy's first Update runs through
// its timeline from the beginning.
KeyframeNode::KeyframeNode(const KeyframeNode& other) : VisualNode(other)
{
    for (const KeyframePtr& k : other.keyframes_) keyframes_.insert(KeyframePtr(new Keyframe(*k)));
    position_.on = other.position_.on;
    rotation_.on = other.rotation_.on;
    scale_.on = other.scale_.on;
    color_.on = other.color_.on;
}

HierarchyNodePtr KeyframeNode::CloneNode(bool) const
{
    IntrusivePtr<KeyframeNode> copy(new KeyframeNode(*this));
    copy->UpdateWorldTransform();
    return copy;
}

void KeyframeNode::AddKeyframe(const KeyframePtr& keyframe)
{
    if (!keyframe) return;
    KeyframePtr target = FindKeyframe(keyframe->GetTime());
    if (target) {
        // The whole keyframe is overwritten, so a channel the new one does not carry is gone at
        // this time.
        if (target != keyframe) *target = *keyframe;
    } else {
        keyframes_.insert(keyframe);
        target = keyframe;
    }
    // A time the node has already passed takes effect now instead of waiting for the next Update.
    if (target->GetTime() <= GetLastUpdateTime()) ApplyKeyframeAtOnce(*target);
    RefreshChannels();
}

KeyframePtr KeyframeNode::FindKeyframe(int64_t time) const
{
    // The set compares times alone, so an empty keyframe with the wanted time is enough to search
    // by.
    KeyframePtr probe(new Keyframe(time));
    auto found = keyframes_.find(probe);
    return found == keyframes_.end() ? KeyframePtr() : *found;
}

// Channels the keyframe does not carry keep their older start: a rotation from 100 to 300 runs
// straight across a position-only keyframe at 200.
void KeyframeNode::TakeStartingPoint(const Keyframe& k)
{
    if (k.HasPosition()) {
        position_.startTime = k.GetTime();
        position_.start = k.GetPosition();
    }
    if (k.HasRotation()) {
        rotation_.startTime = k.GetTime();
        rotation_.start = k.GetRotation();
    }
    if (k.HasScale()) {
        scale_.startTime = k.GetTime();
        scale_.start = k.GetScale();
    }
    if (k.HasColor()) {
        color_.startTime = k.GetTime();
        color_.start = k.GetColor();
    }
}

void KeyframeNode::ApplyKeyframeAtOnce(const Keyframe& k)
{
    TakeStartingPoint(k);
    if (k.HasPosition()) SetPosition(k.GetPosition(), true);
    if (k.HasRotation()) SetRotation(k.GetRotation(), true);
    if (k.HasScale()) SetScale(k.GetScale(), true);
    if (k.HasColor()) SetColor(k.GetColor());
}

// A channel is on while at least one stored keyframe carries it. Setting the start time of the
// others to 0 makes the next Update start them from the node's value at that moment.
void KeyframeNode::RefreshChannels()
{
    position_.on = rotation_.on = scale_.on = color_.on = false;
    for (const KeyframePtr& k : keyframes_) {
        position_.on = position_.on || k->HasPosition();
        rotation_.on = rotation_.on || k->HasRotation();
        scale_.on = scale_.on || k->HasScale();
        color_.on = color_.on || k->HasColor();
    }
    if (!position_.on) position_.startTime = 0;
    if (!rotation_.on) rotation_.startTime = 0;
    if (!scale_.on) scale_.startTime = 0;
    if (!color_.on) color_.startTime = 0;
}

// Keyframes left without a channel are removed, but the on flags stay as they were until
// RefreshChannels runs.
void KeyframeNode::DisableChannel(int32_t kind)
{
    for (const KeyframePtr& k : keyframes_) {
        switch (kind) {
        case kPositionChannel: k->ClearPosition(); break;
        case kScaleChannel: k->ClearScale(); break;
        case kRotationChannel: k->ClearRotation(); break;
        case kColorChannel: k->ClearColor(); break;
        default: break;
        }
    }
    PurgeKeyframes();
}

void KeyframeNode::PurgeKeyframes()
{
    for (auto it = keyframes_.begin(); it != keyframes_.end();) {
        if ((*it)->IsDone() || !(*it)->HasAnyChannel()) it = keyframes_.erase(it);
        else ++it;
    }
}

// With every channel off, Update sets none of the four values, and the node keeps those it has.
void KeyframeNode::ClearKeyframes()
{
    keyframes_.clear();
    lastAppliedTime_ = -1;
    position_ = {};
    rotation_ = {};
    scale_ = {};
    color_ = {};
}

void KeyframeNode::SetFade(bool on, int64_t t0, int64_t t1, uint8_t a0, uint8_t a1)
{
    if (on) {
        KeyframePtr from(new Keyframe(t0));
        // The alpha goes into the top byte: 128 gives 0x80FFFFFF.
        from->SetColor(0x00FFFFFFu | (static_cast<uint32_t>(a0) << 24));
        AddKeyframe(from);
        KeyframePtr to(new Keyframe(t1));
        to->SetColor(0x00FFFFFFu | (static_cast<uint32_t>(a1) << 24));
        AddKeyframe(to);
    } else {
        DisableChannel(kColorChannel);
    }
    // Needed when fading is turned off, since DisableChannel leaves the colour channel on.
    RefreshChannels();
}

void KeyframeNode::ShiftTime(int64_t delta, bool recursive)
{
    // The marks -1 and 0 are not times and must not move with the rest.
    if (lastAppliedTime_ != -1) lastAppliedTime_ += delta;
    for (int64_t* t : {&position_.startTime, &rotation_.startTime, &scale_.startTime, &color_.startTime})
        if (*t != 0) *t += delta;
    // The same shift for all keeps the set's order.
    for (const KeyframePtr& k : keyframes_) k->SetTime(k->GetTime() + delta);
    VisualNode::ShiftTime(delta, recursive);
}

namespace {

// Works on each byte by itself in signed 64-bit numbers, since the step may be negative. From 255
// to 0 with 250 of 1000 elapsed, the step is -63750 / 1000 = -63, which gives 192. The duration
// must not be 0.
uint32_t InterpolatedColor(uint32_t from, uint32_t to, int64_t elapsed, int64_t duration)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        const int64_t v = std::clamp<int64_t>(a + (b - a) * elapsed / duration, 0, 255);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

}  // namespace

void KeyframeNode::Update()
{
    const int64_t now = Now();
    // Done before the loop, so that a keyframe due in this same call overrides the start. Ahead of
    // its first keyframe a channel therefore moves from the node's current value towards it.
    TakeStartIfUnset(position_, now, GetPosition());
    TakeStartIfUnset(rotation_, now, GetRotation());
    TakeStartIfUnset(scale_, now, GetScale());
    TakeStartIfUnset(color_, now, GetMesh().colors[0]);

    const Keyframe* toPosition = nullptr;
    const Keyframe* toRotation = nullptr;
    const Keyframe* toScale = nullptr;
    const Keyframe* toColor = nullptr;
    // Relies on time order: of several due keyframes the last one wins, and the first one ahead is
    // the target. With positions at 100, 200 and 300, lastAppliedTime_ 100 and now 250, the first
    // is only marked done, the second becomes the start and the third the target, which puts the
    // node halfway.
    for (const KeyframePtr& k : keyframes_) {
        const int64_t t = k->GetTime();
        if (t <= lastAppliedTime_) {
            k->SetDone(true);
        } else if (t > now) {
            if (k->HasPosition() && !toPosition) toPosition = k.get();
            if (k->HasRotation() && !toRotation) toRotation = k.get();
            if (k->HasScale() && !toScale) toScale = k.get();
            if (k->HasColor() && !toColor) toColor = k.get();
            if (toPosition && toRotation && toScale && toColor) break;
        } else {
            TakeStartingPoint(*k);
            lastAppliedTime_ = t;
            k->SetDone(true);
        }
    }

    // A target at the starting point's own time leaves its channel alone.
    if (position_.on) {
        Vector3 p;
        if (ValueAt(position_, toPosition, &Keyframe::GetPosition, now, p)) SetPosition(p, true);
    }
    if (rotation_.on) {
        float r = 0.0f;
        if (ValueAt(rotation_, toRotation, &Keyframe::GetRotation, now, r)) SetRotation(r, true);
    }
    if (scale_.on) {
        Vector2 v;
        if (ValueAt(scale_, toScale, &Keyframe::GetScale, now, v)) SetScale(v, true);
    }
    // Packed colours cannot go through ValueAt, as their bytes must be blended separately. The
    // time check keeps the duration from being 0.
    if (color_.on) {
        if (!toColor) SetColor(color_.start);
        else if (toColor->GetTime() != color_.startTime)
            SetColor(InterpolatedColor(color_.start, toColor->GetColor(), now - color_.startTime,
                                       toColor->GetTime() - color_.startTime));
    }

    // Purging leaves the on flags and starting points alone, so a channel whose last keyframe goes
    // here still holds its value.
    if (HaveChildrenChanged()) PurgeKeyframes();
    VisualNode::Update();
}
