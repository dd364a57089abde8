#pragma once
// The GUI's 26 events. An event's id and its name are bound by position in the
// name table: XML visuals and "script" attributes name events, SendEvent looks a
// visual up by the name at the id's position. So the double click (18) plays
// the visual named "mousewheelfront" and the wheel events (19, 20) those named
// "mousewheelback" and "close"; the drag start (25) has the empty name.
#include <cstdint>
#include <string>

enum GUIEvent : int32_t {
    kEventNone = 0,
    kEventClick = 1,
    kEventRightClick = 2,
    kEventMouseIn = 3,
    kEventMouseOut = 4,
    kEventMouseMove = 5,
    kEventLeftPressed = 6,
    kEventLeftReleased = 7,
    kEventPointerPressed = 8,
    kEventPointerReleased = 9,
    kEventPointerHold = 10,
    kEventChange = 11,
    kEventCreate = 12,
    kEventDestroy = 13,
    kEventEnable = 14,
    kEventDisable = 15,
    kEventShow = 16,
    kEventHide = 17,
    kEventDoubleClick = 18,
    kEventWheelForward = 19,
    kEventWheelBack = 20,
    kEventTabClose = 21,
    kEventBeforeSwitch = 22,
    kEventAfterSwitch = 23,
    kEventHoldRepeat = 24,
    kEventDragStart = 25,
};

constexpr int32_t kGUIEventCount = 26;

extern const char* const GUIEventNames[kGUIEventCount];

// The position of the exactly equal name, 0 when none (so "" gives 25).
int32_t GUIEventId(const std::string& name);
// The name at the id's position; "" outside the table.
std::string GUIEventName(int32_t id);

// Events raised by state changes carry this position on both axes.
constexpr int32_t kNoEventPosition = -10000;
