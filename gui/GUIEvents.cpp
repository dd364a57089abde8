/*
 * Translates event ids to names and back through one table indexed by id, so its order has to
 * follow the enum's values.
 */
#include "gui/GUIEvents.h"

const char* const GUIEventNames[kGUIEventCount] = {
    "none",        "click",           "rightclick",     "mousein",       "mouseout",         "mousemove",
    "mouseleftpressed", "mouseleftreleased", "pointer_pressed", "pointer_released", "pointer_hold", "change",
    "create",      "destroy",         "onenable",       "ondisable",     "onshow",           "onhide",
    "mousewheelfront", "mousewheelback", "close",       "beforeswitch",  "switch",           "mouselefthold",
    "startdrag",   "",
};

int32_t GUIEventId(const std::string& name)
{
    for (int32_t id = 0; id < kGUIEventCount; ++id)
        if (name == GUIEventNames[id]) return id;
    // An unknown name gives the same 0 as "none", so callers can't tell the two apart.
    return 0;
}

std::string GUIEventName(int32_t id) { return id >= 0 && id < kGUIEventCount ? GUIEventNames[id] : ""; }
