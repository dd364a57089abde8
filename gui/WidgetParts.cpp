/*
 * Builds the colour quads and named components that widgets are assembled from.
 */
#include "gui/WidgetParts.h"

SceneNodePtr MakeColorQuad(uint32_t color, float w, float h, bool tintsChildren)
{
    SceneNodePtr node(new SceneNode);
    Mesh mesh(color);
    mesh.SetBoundSize(w, h);
    mesh.colorAppliesToChild = tintsChildren;
    node->SetMesh(mesh);
    return node;
}

void ResizeColorQuad(SceneNode& node, float w, float h)
{
    // Starts from the node's present mesh so that its colour and child flag survive.
    Mesh mesh = node.GetMesh();
    mesh.SetBoundSize(w, h);
    node.SetMesh(mesh);
}

GUIComponentPtr MakeWidgetPart(GUIComponent& parent, const std::string& name, const SceneNodePtr& look, void* widget,
                               int32_t type)
{
    GUIComponentPtr part(new GUIComponent(&parent, type, look));
    part->SetName(name);
    // ForwardToWidget casts this back from void*, so it must be passed in as the very Widget type
    // the events are routed for.
    part->SetUserData(widget);
    return part;
}
