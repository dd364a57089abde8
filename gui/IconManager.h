#pragma once
// The icons of the current theme and language by lower-cased name. An icon id is
// the name, optionally followed by "|" and a display width in pixels.
#include <map>
#include <string>

#include "gui/Icon.h"

class IconManager {
public:
    IconManager();
    ~IconManager();
    IconManager(const IconManager&) = delete;
    IconManager& operator=(const IconManager&) = delete;

    // Adds the icons of an icon-set file; a later icon replaces one of the same name.
    bool LoadIcons(const std::string& file);
    // The icon the id names (the part before the first "|", any case), or null.
    IntrusivePtr<Icon> GetIcon(const std::string& id) const;
    // The icon's node for a text; a width after the "|" stretches it to that
    // many pixels (see GetIdWidth). Null, with a warning, for an id naming no icon.
    IntrusivePtr<SceneNode> CreateIconNode(const std::string& id, uint32_t colour, int32_t shadowType,
                                           uint32_t shadowColour, bool enabled) const;
    size_t GetCount() const { return icons_.size(); }

    // The name and the width parameter of an id.
    static void SplitId(const std::string& id, std::string& name, std::string& parameter);
    // The width an id stretches its icon to. False when it gives none, and when
    // the width is no number or lies beyond kMaxIdWidth either way: such an id
    // shows the icon at its own width.
    static bool GetIdWidth(const std::string& id, float& width);
    static constexpr double kMaxIdWidth = 1e6;

private:
    std::map<std::string, IntrusivePtr<Icon>> icons_;
};
