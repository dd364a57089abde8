#pragma once
// The drag catcher of a draggable widget: a component of 10000 by 10000 pixels
// behind everything on layer 100, disabled except while the widget's drag runs,
// so that it receives every pointer move and the release of the drag.
#include "gui/GUIComponent.h"

// "_layer" below the widget's root, with the widget as its user data.
GUIComponentPtr CreateDragCatcher(GUIComponent& root, void* widget, GUIEventCallback onMove,
                                  GUIEventCallback onRelease);
