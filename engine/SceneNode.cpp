// Sections: copying and the chain's steps; noise; trail; emission.
#include "engine/SceneNode.h"

#include <vector>

#include "core/Singleton.h"
#include "engine/Random.h"
#include "engine/NodeScene.h"
#include "engine/SoundManager.h"

namespace {

int32_t livingSceneNodes = 0;

SceneNode* AsScene(const HierarchyNodePtr& node) { return static_cast<SceneNode*>(node.get()); }

// r in [0, 1) in steps of 1/10000.
float NoiseFraction() { return static_cast<float>(SceneRandom() % 10000) * 0.0001f; }

// A random direction in the plane, drawn again while it is zero.
Vector3 RandomDirection()
{
    for (;;) {
        // x is drawn before y: a seeded scene draws its numbers in a fixed order.
        const float x = static_cast<float>(SceneRandom() % 1000 - 500);
        const float y = static_cast<float>(SceneRandom() % 1000 - 500);
        if (!Vector3(x, y, 0.0f).IsZero()) return Vector3(x, y, 0.0f);
    }
}

int32_t RandomExtra(int32_t amount) { return amount >= 1 ? SceneRandom() % amount : 0; }

}  // namespace

// --- copying and the chain's steps ---

SceneNode::SceneNode() { ++livingSceneNodes; }

// The copy gets a Noise of its own, since base position and jitter time are kept there. trailNode_
// stays null because the pointer would lead to the original's child. trailHidden_ is carried over,
// so that a copy made while its trail is hidden still shows it once it has a length.
SceneNode::SceneNode(const SceneNode& other)
    : PhysicalNode(other),
      rotateToDirection_(other.rotateToDirection_),
      noise_(other.noise_ ? NoisePtr(new Noise(*other.noise_)) : NoisePtr()),
      trailLength_(other.trailLength_),
      trailStart_(other.trailStart_),
      trailHidden_(other.trailHidden_)
{
    ++livingSceneNodes;
}

SceneNode::~SceneNode() { --livingSceneNodes; }

int32_t SceneNode::GetLivingCount() { return livingSceneNodes; }

HierarchyNodePtr SceneNode::CloneNode(bool withPrototype) const
{
    IntrusivePtr<SceneNode> copy(new SceneNode(*this));
    copy->UpdateWorldTransform();
    if (withPrototype && IsSpawner()) {
        // lastSpawnTime lives in the prototype, so two spawners sharing one would hold back each
        // other's bursts.
        copy->SetPrototype(NodePrototypePtr(new NodePrototype(*GetPrototype())));
        copy->MarkTemplates();
    }
    return copy;
}

HierarchyNodePtr SceneNode::Clone(bool withPrototype) const
{
    HierarchyNodePtr copy = CloneNode(withPrototype);
    if (const auto& children = GetChildren()) {
        for (const HierarchyNodePtr& child : children->nodes) {
            HierarchyNodePtr childCopy = child->Clone(withPrototype);
            copy->Attach(childCopy);
            // The trail is also a child, so its copy is found by comparing pointers in this loop.
            // Without the link UpdateTrail would find no trail in the copy and leave the strip as
            // it was.
            if (child == trailNode_.get()) AsScene(copy)->trailNode_ = AsScene(childCopy);
        }
    }
    // The copied children came after the copy's own marking: a spawner's copy
    // must hold templates too, or they would move and animate in the scene.
    if (withPrototype && IsSpawner()) AsScene(copy)->MarkTemplates();
    if (const auto& trail = AsScene(copy)->trailNode_) trail->template_ = false;
    return copy;
}

void SceneNode::ShiftTime(int64_t delta, bool recursive)
{
    // EmitOne shifts a particle by the current time, which turns times counted from 0 into timer
    // times: a start of 200 shifted by 5000 is 5200. An end of 0 means no end and must stay 0, or
    // the noise would stop at once.
    if (noise_) {
        noise_->lastJitterTime += delta;
        noise_->startTime += delta;
        if (noise_->endTime != 0) noise_->endTime += delta;
    }
    if (IsSpawner()) GetPrototype()->lastSpawnTime += delta;
    PhysicalNode::ShiftTime(delta, recursive);
}

void SceneNode::Update()
{
    if (template_) return;
    const int64_t now = Now();
    if (IsSpawner()) {
        NodePrototype& p = *GetPrototype();
        // The comparison is strict: with a rate of 100 and a last burst at 1000, the next comes at
        // 1101 or later. A hidden spawner still moves lastSpawnTime on, so bursts missed while
        // hidden, or during a long frame, are not made up for.
        if (p.spawnRate > 0 && p.lastSpawnTime + p.spawnRate < now) {
            if (IsVisible()) EmitParticles();
            p.lastSpawnTime = now;
        }
        return;
    }
    // Last frame's offset comes off before the physics run. Left in, an offset of 3 would be added
    // again each frame, 3, 6, 9, and the node would drift. Until the first jitter sets active
    // there is no recorded base to go back to.
    if (noise_ && noise_->active) {
        SetPosition(noise_->basePosition, true);
        SetScale(noise_->baseScale, true);
    }
    PhysicalNode::Update();
    ApplyNoise(now);
    if (rotateToDirection_) SetRotation(GetVelocity().Angle() + kPi / 2.0f, true);
    UpdateTrail();
}

void SceneNode::MarkTemplates()
{
    // A nested spawner gets no mark, so its Update still runs; being hidden by the parent's call
    // is what keeps it from emitting.
    if (!IsSpawner()) template_ = true;
    if (const auto& children = GetChildren()) {
        for (const HierarchyNodePtr& child : children->nodes) {
            AsScene(child)->MarkTemplates();
            AsScene(child)->SetVisible(false, false, true);
        }
    }
}

// --- noise ---

void SceneNode::SetNoise(bool on, int64_t startTime, int64_t endTime, int64_t period, const Vector3& positionAmplitude,
                         const Vector2& scaleAmplitude)
{
    if (!on) {
        noise_.reset();
        return;
    }
    noise_ = new Noise;
    noise_->startTime = startTime;
    noise_->endTime = endTime;
    noise_->period = period;
    noise_->positionAmplitude = positionAmplitude;
    noise_->scaleAmplitude = scaleAmplitude;
}

void SceneNode::ApplyNoise(int64_t now)
{
    if (!noise_ || now < noise_->startTime) return;
    if (noise_->endTime != 0 && now >= noise_->endTime) {
        noise_.reset();
        return;
    }
    Noise& n = *noise_;
    if (n.lastJitterTime + n.period < now) {
        n.basePosition = GetPosition();
        n.baseScale = GetScale();
        n.active = true;
        // Position offsets lie around 0: an amplitude of 10 gives -5 to just under 5. Scale
        // offsets are one-sided: 0.2 gives 0 to just under 0.2. Both are then held until the next
        // jitter.
        for (int32_t i = 0; i < 3; ++i)
            n.positionOffset[i] = NoiseFraction() * n.positionAmplitude[i] - n.positionAmplitude[i] * 0.5f;
        for (int32_t i = 0; i < 2; ++i) n.scaleOffset[i] = NoiseFraction() * n.scaleAmplitude[i];
        n.lastJitterTime = now;
    }
    SetPosition(GetPosition() + n.positionOffset, true);
    SetScale(GetScale() + n.scaleOffset, true);
}

// --- trail ---

void SceneNode::SetTrail(const IntrusivePtr<SceneNode>& trailNode, const Vector3& start, float length)
{
    trailHidden_ = false;
    if (!trailNode) {
        if (trailNode_) Detach(trailNode_, true);
        trailNode_.reset();
        return;
    }
    Mesh m = trailNode->GetMesh();
    // With a height of 1, the vertical scale set by UpdateTrail is the strip's length itself.
    m.height = 1.0f;
    m.anchorY = 0.0f;
    trailNode->SetMesh(m);
    Attach(trailNode);
    trailNode_ = trailNode;
    trailStart_ = start;
    trailLength_ = length;
    UpdateTrail();
}

void SceneNode::UpdateTrail()
{
    if (!trailNode_) return;
    const bool root = GetParent() == nullptr;
    const Vector3 p = root ? GetWorldPosition() : GetPosition();
    const float r = root ? GetWorldRotation() : GetRotation();
    const Vector2 s = root ? GetWorldScale() : GetScale();
    Vector3 d = p - trailStart_;
    d.z = 0.0f;
    const float distance = d.Length();
    const float shown = std::min(trailLength_, distance);
    // The strip is a child and inherits the node's scale and rotation, so both are taken out
    // again: 300 away from the start, with a trail length of 400 and a node scale of 2, shown is
    // 300 and the strip's own scale 150.
    trailNode_->SetScale(Vector2(1.0f / s.x, shown / s.y), true);
    trailNode_->SetRotation(d.Angle() - kPi / 2.0f - r, true);
    // A strip scaled to no length would be drawn as a square (a sprite's zero
    // height scale takes its width scale), as every new particle's trail is on
    // its first frame. It is hidden instead, and once it has a length exactly
    // what it hid is shown again, except where a node's visibility has been
    // set since (by this node's file or a caller): that setting stands.
    if (shown == 0.0f) {
        if (trailNode_->IsVisible()) {
            trailNode_->HideForNow();
            trailHidden_ = true;
        }
    } else if (trailHidden_) {
        trailHidden_ = false;
        trailNode_->ShowHiddenForNow();
    }
}

// --- emission ---

void SceneNode::EmitParticles()
{
    if (!IsSpawner()) return;
    NodePrototype& p = *GetPrototype();
    const int64_t now = Now();
    // 0 stands for no burst yet. A negative time holds the particles back, though the sound below
    // is still played.
    if (p.lastSpawnTime == 0) p.lastSpawnTime = now - 1;
    if (p.lastSpawnTime > 0) {
        for (int32_t i = 0; i < p.count; ++i) {
            if (p.optional) {
                if (ParticleQuality <= 0) break;
                // A quality of 7 skips draws of 8 and 9, so about 8 in 10 particles remain; at 10
                // or more no number is drawn.
                if (ParticleQuality < 10 && ParticleQuality < SceneRandom() % 10) continue;
            }
            EmitOne(now);
        }
    }
    if (!p.sound.empty()) Singleton<SoundManager>::Instance()->play(p.sound);
}

void SceneNode::EmitOne(int64_t now)
{
    const NodePrototype& p = *GetPrototype();
    // Cloning without the prototype also skips MarkTemplates, so the particle's nodes update where
    // the spawner's stand still. They were copied hidden, hence the SetVisible that follows.
    IntrusivePtr<SceneNode> particle(AsScene(Clone(false)));
    particle->SetVisible(true, true, true);
    particle->ShiftTime(now, true);
    if (p.randomRotation)
        particle->SetRotation(static_cast<float>(SceneRandom() % 360) / 360.0f * 2.0f * kPi, true);
    if (p.randomVelocity) {
        const float speed = GetVelocity().Length() + static_cast<float>(RandomExtra(p.randomVelocityAmount));
        Vector3 direction = RandomDirection();
        direction.SetLength(speed);
        particle->SetVelocity(direction);
    }
    if (p.randomAcceleration) {
        const float magnitude = (GetAccelerations().empty() ? 0.0f : GetAccelerations().front().Length()) +
                                static_cast<float>(RandomExtra(p.randomAccelerationAmount));
        Vector3 direction = particle->GetAccelerations().empty() ? Vector3() : particle->GetAccelerations().front();
        if (direction.IsZero()) direction = RandomDirection();
        direction.SetLength(magnitude);
        particle->SetAcceleration(direction);
    }
    Vector3 offset;
    // Spread around the centre: a width of 100 gives 50 down to -49. A size below 1 is skipped,
    // which also avoids a modulo by zero.
    if (p.spawnWidth >= 1) offset.x = static_cast<float>(p.spawnWidth / 2 - SceneRandom() % p.spawnWidth);
    if (p.spawnHeight >= 1) offset.y = static_cast<float>(p.spawnHeight / 2 - SceneRandom() % p.spawnHeight);

    auto* parent = static_cast<SceneNode*>(GetParent());
    // Under a grandparent the particle becomes the parent's sibling, so the parent's position is
    // added to land in the same space, and the parent may move on without it.
    if (p.attached && parent && parent->GetParent()) {
        particle->SetPosition(particle->GetPosition() + parent->GetPosition() + offset, true);
        particle->SetScale(parent->GetScale(), true);
        static_cast<SceneNode*>(parent->GetParent())->Attach(particle);
    } else if (p.attached && parent) {
        parent->Attach(particle);
        if (const auto& trail = particle->trailNode_) {
            Mesh m = trail->GetMesh();
            m.flipVertical = !m.flipVertical;
            trail->SetMesh(m);
        }
    } else {
        particle->SetPosition(GetWorldPosition() + offset, true);
        particle->SetRotation(GetWorldRotation(), true);
        particle->SetScale(GetWorldScale(), true);
        NodeScene* graph = GetScene() ? GetScene() : NodeScene::Existing();
        if (graph) graph->AddNode(particle.get(), true, true);
    }
    // Set after placement and in the space UpdateTrail reads (the parent's for a child, world for
    // a root), so the trail begins at the particle's own starting point.
    if (particle->trailNode_) particle->trailStart_ = particle->GetParent() ? particle->GetPosition() : particle->GetWorldPosition();
    particle->Update();
}
