#pragma once
// The themes list's entries and the base of the widget styles a theme defines.
#include <cstdint>
#include <string>

#include "core/Counted.h"

struct GUIThemeInfo {
    std::string name;
    std::string title;
    std::string file;
};

// A widget style, named as in its theme; its type is the widget kind it styles
// (9 tab, 6 scroll bar, 7 progress bar).
class GUISomeStyle : public Counted, public Named {
public:
    explicit GUISomeStyle(const std::string& name) : Named(name) {}
    virtual int32_t GetType() const = 0;
};
