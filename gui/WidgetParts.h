#pragma once
// Pieces the widgets build their component trees from.
#include <cstdint>
#include <string>

#include "engine/Mesh.h"
#include "engine/SceneNode.h"
#include "gui/GUIComponent.h"

// A quad of one colour, w × h around its centre; with tintsChildren false its
// colour leaves the nodes below it alone.
SceneNodePtr MakeColorQuad(uint32_t color, float w, float h, bool tintsChildren);
// Gives the quad of a node built by MakeColorQuad a new size.
void ResizeColorQuad(SceneNode& node, float w, float h);
// A widget's component under parent with the name given, its look a clone of
// the template (an empty node without one); the widget is its user data.
GUIComponentPtr MakeWidgetPart(GUIComponent& parent, const std::string& name, const SceneNodePtr& look, void* widget,
                               int32_t type = kComponentNone);

// Takes an embedded widget off its screen and drops it.
template <class Widget>
void ReleaseWidget(IntrusivePtr<Widget>& widget)
{
    const IntrusivePtr<Widget> held = widget;
    widget.reset();
    if (held) held->Detach();
}
