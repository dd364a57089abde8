/*
 * Builds the catcher switched off and wires both handlers to it; the widget travels as user data,
 * from which a handler can find its way back to the widget.
 */
#include "gui/DragCatcher.h"

GUIComponentPtr CreateDragCatcher(GUIComponent& root, void* widget, GUIEventCallback onMove,
                                  GUIEventCallback onRelease)
{
    GUIComponentPtr layer(new GUIComponent(&root, kComponentNone, SceneNodePtr()));
    layer->SetPosition(0, 0, -10000);
    layer->GetNode()->SetLayer(100, true);
    layer->SetWidth(10000);
    layer->SetHeight(10000);
    layer->SetEnabled(false);
    layer->SetCursor(0);
    layer->SetUserData(widget);
    layer->SetEventCallback(kEventLeftReleased, onRelease);
    layer->SetEventCallback(kEventMouseMove, onMove);
    return layer;
}
