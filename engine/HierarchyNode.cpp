/*
 * Implements the tree, clock and lifetime shared by scene nodes. A parent owns its children
 * through a counted set, while the way back up is a plain pointer that Attach sets and that
 * Detach, DetachAll and the destructor clear. Attaching under a registered node registers the
 * child as well. Death is only a time stamp checked by IsAlive; the parent's Update later lets go
 * of dead children that have left the scene.
 */
#include "engine/HierarchyNode.h"

#include <vector>

#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "engine/NodePrototype.h"
#include "engine/NodeScene.h"

namespace {
int32_t lastNodeId = 0;
}

HierarchyNode::HierarchyNode() : timer_(Singleton<Core>::Instance()->GetSystemTimer()), id_(++lastNodeId) {}

// The copy counts as having no timer assigned, so its first SetTimer gives no warning and keeps
// the last update time.
HierarchyNode::HierarchyNode(const HierarchyNode& other)
    : Counted(other),
      timer_(other.timer_),
      tag_(other.tag_),
      deathTime_(other.deathTime_),
      lastUpdateTime_(other.lastUpdateTime_),
      childrenChanged_(true),
      id_(other.id_)
{
}

HierarchyNode::~HierarchyNode()
{
    // Children are owned through the set, but someone else may hold one longer.
    if (children_)
        for (const HierarchyNodePtr& child : children_->nodes) child->parent_ = nullptr;
}

void HierarchyNode::Park(bool withDescendants)
{
    if (scene_) {
        scene_->RemoveNode(this, withDescendants, true, true);
        return;
    }
    // A node parked alone earlier this frame left its children registered; a
    // change that moves them must park them too, or they stay where they were
    // sorted.
    if (withDescendants && children_)
        for (const HierarchyNodePtr& child : children_->nodes) child->Park(true);
}

bool HierarchyNode::Attach(const HierarchyNodePtr& child)
{
    if (!children_) children_ = new Attachment;
    child->parent_ = this;
    children_->nodes.insert(child);
    if (scene_) scene_->AddNode(child.get(), true, true);
    return true;
}

bool HierarchyNode::Detach(const HierarchyNodePtr& child, bool removeFromScene)
{
    if (!child || !children_ || children_->nodes.find(child) == children_->nodes.end()) return false;
    // The child may be held by the set alone.
    HierarchyNodePtr keep = child;
    if (removeFromScene)
        if (NodeScene* graph = NodeScene::Existing()) graph->RemoveNode(child.get(), true, true, false);
    children_->nodes.erase(child);
    child->parent_ = nullptr;
    return true;
}

void HierarchyNode::DetachAll()
{
    if (NodeScene* graph = NodeScene::Existing()) graph->RemoveNode(this, true, false, false);
    if (!children_) return;
    // The old set is held until the parent pointers are cleared; without it the children could be
    // destroyed before that.
    IntrusivePtr<Attachment> old = children_;
    children_.reset();
    for (const HierarchyNodePtr& child : old->nodes) child->parent_ = nullptr;
}

void HierarchyNode::Update()
{
    lastUpdateTime_ = Now();
    if (childrenChanged_ && HasChildren()) {
        // Detach erases from the set, so the loop runs over a copy. Dead children still in the
        // scene are kept, and as the flag is cleared either way, they are looked at again only
        // after it is set anew.
        const std::vector<HierarchyNodePtr> snapshot(children_->nodes.begin(), children_->nodes.end());
        for (const HierarchyNodePtr& child : snapshot)
            if (!child->IsSpawner() && !child->IsAlive() && !child->scene_) Detach(child, false);
    }
    childrenChanged_ = false;
}

// CloneNode copies only the node itself; the recursion rebuilds the tree with Attach, so parent
// pointers lead within the copy.
HierarchyNodePtr HierarchyNode::Clone(bool withPrototype) const
{
    HierarchyNodePtr copy = CloneNode(withPrototype);
    if (children_)
        for (const HierarchyNodePtr& child : children_->nodes) copy->Attach(child->Clone(withPrototype));
    return copy;
}

void HierarchyNode::ShiftTime(int64_t delta, bool recursive)
{
    // Zero means no death time; shifting it would make an immortal node mortal.
    if (deathTime_ != 0) deathTime_ += delta;
    lastUpdateTime_ += delta;
    if (recursive && children_)
        for (const HierarchyNodePtr& child : children_->nodes)
            if (!child->IsSpawner()) child->ShiftTime(delta, true);
}

// Death time 1 is dead whatever the timer shows, even a fresh timer at 0.
bool HierarchyNode::IsAlive() const { return deathTime_ == 0 || (deathTime_ != kDeadNow && Now() < deathTime_); }

void HierarchyNode::SetLifetime(int64_t ms) { deathTime_ = Now() + ms; }

void HierarchyNode::Die(bool withChildren)
{
    deathTime_ = kDeadNow;
    if (withChildren && children_)
        for (const HierarchyNodePtr& child : children_->nodes) child->deathTime_ = kDeadNow;
}

int64_t HierarchyNode::Now() const { return timer_ ? timer_->GetNow() : 0; }

void HierarchyNode::SetTimer(const TimerPtr& timer, bool recursive, bool silent)
{
    if (timerAssigned_ && !silent)
        LOG_WARNING << "Another HierarchyNode::SetTimer invoke on node where timer was already assigned. "
                       "See function details.";
    const bool hadTimer = timerAssigned_;
    timer_ = timer;
    // A stamp from the old clock means nothing on the new one; if that shows 5000, the last update
    // becomes 4999. A stamp of 0 stays 0.
    if (hadTimer && lastUpdateTime_ != 0) lastUpdateTime_ = Now() - 1;
    timerAssigned_ = true;
    if (recursive && children_)
        for (const HierarchyNodePtr& child : children_->nodes) child->SetTimer(timer, true, true);
}

// Walks the tree with its own stack rather than recursion; the result is ordered by address, not
// by depth, and keeps the descendants alive.
IntrusivePtr<HierarchyNode::Attachment> HierarchyNode::EnumerateAttachments() const
{
    if (!HasChildren()) return nullptr;
    IntrusivePtr<Attachment> all(new Attachment);
    std::vector<const HierarchyNode*> pending{this};
    while (!pending.empty()) {
        const HierarchyNode* node = pending.back();
        pending.pop_back();
        if (!node->children_) continue;
        for (const HierarchyNodePtr& child : node->children_->nodes) {
            all->nodes.insert(child);
            pending.push_back(child.get());
        }
    }
    return all;
}

// Swapping one prototype for another leaves the node a spawner, so only a change between spawner
// and plain node parks it.
void HierarchyNode::SetPrototype(const IntrusivePtr<NodePrototype>& prototype)
{
    // Being a spawner is part of the draw order.
    if (static_cast<bool>(prototype) != IsSpawner()) Park(false);
    prototype_ = prototype;
}
