#pragma once
// What the nodes see of the scene they are drawn in: registration and the
// parking of nodes to be sorted in again. The scene graph is the one scene;
// nodes reach it only while it exists and never bring it into being.
#include <cstdint>

class HierarchyNode;

class NodeScene {
public:
    virtual ~NodeScene() = default;
    virtual bool AddNode(HierarchyNode* node, bool recursive, bool registerNode) = 0;
    virtual bool RemoveNode(HierarchyNode* node, bool recursive, bool fromScene, bool park) = 0;

    // The scene graph from the end of its construction to the start of its
    // destruction, else null.
    static NodeScene* Existing();

protected:
    static void SetExisting(NodeScene* scene);
};

// 0 to 10: how many of ten optional particles are emitted; the scene graph
// adapts it to the frame rate.
extern int32_t ParticleQuality;
