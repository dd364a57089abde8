#pragma once
// The base of every scene node: identity, the clock it lives by, its life time,
// its parent and the children it owns. Nodes are reference counted and belong
// to the main thread; a child keeps a plain pointer to its parent.
//
// The operations below Update are the node chain's overridable steps, in the
// order every class of the chain declares them.
#include <cstdint>
#include <functional>
#include <set>

#include "core/Counted.h"
#include "core/Timer.h"

class NodeScene;
class NodePrototype;

class HierarchyNode : public Counted {
public:
    // A node's children, ordered by their addresses (not by when they came).
    class Attachment : public Counted {
    public:
        struct AddressOrder {
            bool operator()(const IntrusivePtr<HierarchyNode>& a, const IntrusivePtr<HierarchyNode>& b) const
            {
                return std::less<HierarchyNode*>()(a.get(), b.get());
            }
        };
        using Set = std::set<IntrusivePtr<HierarchyNode>, AddressOrder>;

        Set nodes;
    };

    // Death time of a node that is to die at once.
    static constexpr int64_t kDeadNow = 1;

    HierarchyNode();
    // Shares the timer and keeps the id; no prototype, scene, parent or children.
    HierarchyNode(const HierarchyNode& other);
    HierarchyNode& operator=(const HierarchyNode&) = delete;
    // Children that outlive this node lose their parent pointer.
    ~HierarchyNode() override;

    // Always true. A child of a node in the scene joins the scene.
    virtual bool Attach(const IntrusivePtr<HierarchyNode>& child);
    // False when it is not a child. With removeFromScene the child's subtree
    // leaves the scene first.
    virtual bool Detach(const IntrusivePtr<HierarchyNode>& child, bool removeFromScene);
    // Every descendant leaves the scene (this node stays) and the children go.
    virtual void DetachAll();
    // Once per frame, from the scene graph; never recurses into children.
    virtual void Update();
    // A copy of this node alone, its world transform refreshed.
    virtual IntrusivePtr<HierarchyNode> CloneNode(bool withPrototype) const = 0;
    // A deep copy of the subtree, in no scene.
    virtual IntrusivePtr<HierarchyNode> Clone(bool withPrototype) const;
    // Moves every time stamp by delta (the death time only when set).
    virtual void ShiftTime(int64_t delta, bool recursive);

    bool IsAlive() const;
    bool IsSpawner() const { return static_cast<bool>(prototype_); }
    int64_t GetDeathTime() const { return deathTime_; }
    void SetDeathTime(int64_t t) { deathTime_ = t; }
    // Dies ms after the timer's current time.
    void SetLifetime(int64_t ms);
    // Dies at once; withChildren also the direct children.
    void Die(bool withChildren);

    const TimerPtr& GetTimer() const { return timer_; }
    // The timer's current time.
    int64_t Now() const;
    void SetTimer(const TimerPtr& timer, bool recursive, bool silent);

    int32_t GetId() const { return id_; }
    int64_t GetTag() const { return tag_; }
    void SetTag(int64_t tag) { tag_ = tag; }
    HierarchyNode* GetParent() const { return parent_; }
    const IntrusivePtr<Attachment>& GetChildren() const { return children_; }
    bool HasChildren() const { return children_ && !children_->nodes.empty(); }
    // All descendants in one new set; null without children.
    IntrusivePtr<Attachment> EnumerateAttachments() const;

    const IntrusivePtr<NodePrototype>& GetPrototype() const { return prototype_; }
    // The node becomes a spawner (or stops being one with null).
    void SetPrototype(const IntrusivePtr<NodePrototype>& prototype);

    int64_t GetLastUpdateTime() const { return lastUpdateTime_; }
    bool HaveChildrenChanged() const { return childrenChanged_; }
    void SetChildrenChanged(bool changed) { childrenChanged_ = changed; }

    // The scene graph this node is registered in; set and cleared by the graph.
    NodeScene* GetScene() const { return scene_; }
    void SetScene(NodeScene* scene) { scene_ = scene; }

protected:
    // Asks the scene to sort this node in again at the next frame (alone or with
    // its descendants). An unregistered node parks only its registered
    // descendants, and those only when asked for them.
    void Park(bool withDescendants);
    void SetParent(HierarchyNode* parent) { parent_ = parent; }

private:
    TimerPtr timer_;
    IntrusivePtr<NodePrototype> prototype_;
    int64_t tag_ = 0;
    NodeScene* scene_ = nullptr;
    HierarchyNode* parent_ = nullptr;
    int64_t deathTime_ = 0;
    int64_t lastUpdateTime_ = 0;
    bool childrenChanged_ = false;
    IntrusivePtr<Attachment> children_;
    bool timerAssigned_ = false;
    int32_t id_ = 0;
};

using HierarchyNodePtr = IntrusivePtr<HierarchyNode>;
