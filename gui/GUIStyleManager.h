#pragma once
// The themes list and the current theme: font, sound and node aliases, free
// parameters and the widget styles, with the resource elements it hands to
// their owners while loading: panel skins and compounds to the scene
// repository, icon sets, colour sets, and cursors and widget styles to the
// readers registered for their element names.
// It plays the GUI's sounds by alias and tells receivers when the theme changed.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/XMLElement.h"
#include "core/sigslot.h"
#include "gui/GUISomeStyle.h"

class Config;
class IconManager;
class SceneNode;

class GUIStyleManager : public sigslot::has_slots {
public:
    // Reads one theme element of its name ("cursor", "panel", ...).
    using ElementReader = std::function<void(const XMLElement& element, bool reload)>;
    // Builds a widget style from its element ("tabsheets", "scrollbar", "progressbar").
    using StyleReader = std::function<IntrusivePtr<GUISomeStyle>(const XMLElement& element)>;
    using SoundPlayer = std::function<bool(const std::string& file)>;

    // The process's settings and icons.
    GUIStyleManager();
    GUIStyleManager(Config& config, IconManager& icons);
    ~GUIStyleManager() override;
    GUIStyleManager(const GUIStyleManager&) = delete;
    GUIStyleManager& operator=(const GUIStyleManager&) = delete;

    // Readers of other owners; clear, when given, empties the owner's table before a theme loads.
    void RegisterElementReader(const std::string& element, ElementReader reader,
                               std::function<void()> clear = std::function<void()>());
    void RegisterStyleReader(const std::string& element, StyleReader reader);
    void SetSoundPlayer(SoundPlayer player) { soundPlayer_ = std::move(player); }

    bool LoadThemes(const std::string& file, const std::string& themeName, bool reload);
    bool SetTheme(const std::string& name, bool reload);
    const GUIThemeInfo* FindTheme(const std::string& name) const;
    bool LoadTheme(const std::string& file, bool reload);
    void LoadResources(const XMLElement& element, bool reload);

    IntrusivePtr<GUISomeStyle> GetStyle(const std::string& name, int32_t type) const;
    // A fresh copy of an alias's node moved onto now, or null.
    IntrusivePtr<SceneNode> GetNodeAlias(const std::string& name) const;
    std::string GetFontAlias(const std::string& name) const;
    std::string GetSoundAlias(const std::string& name) const;
    // A theme parameter, or "" when the theme has none of that name.
    std::string GetParameter(const std::string& name) const;
    bool PlaySound(const std::string& alias);

    const std::vector<GUIThemeInfo>& GetThemes() const { return themes_; }
    const std::string& GetCurrentThemeFile() const { return currentThemeFile_; }
    const std::list<IntrusivePtr<GUISomeStyle>>& GetStyles() const { return styles_; }
    const std::map<std::string, std::string>& GetParameters() const { return parameters_; }

    // Emitted with the new theme's name after a successful switch.
    sigslot::signal1<const std::string&> themeChanged;

private:
    struct Reader {
        ElementReader read;
        std::function<void()> clear;
    };
    void LoadIncluded(const std::string& file, bool reload);

    Config& config_;
    IconManager& icons_;
    std::string currentThemeFile_;
    std::vector<GUIThemeInfo> themes_;
    std::list<IntrusivePtr<GUISomeStyle>> styles_;
    std::map<std::string, std::string> fontAliases_;
    std::map<std::string, IntrusivePtr<SceneNode>> nodeAliases_;
    std::map<std::string, std::string> parameters_;
    std::map<std::string, std::string> soundAliases_;
    std::map<std::string, Reader> readers_;
    std::map<std::string, StyleReader> styleReaders_;
    SoundPlayer soundPlayer_;
    // The skins this theme put into the repository's panel table.
    std::set<std::string> panelNames_;
    // The theme files open up the chain of the one being read.
    std::vector<std::string> openFiles_;
};
