/*
 * Loads GUI themes and answers lookups of what they define: styles, node, font and sound aliases,
 * and parameters. LoadThemes reads the list of themes, SetTheme picks one, and LoadTheme empties
 * the current tables and walks the theme's XML, following its includes. Elements that need other
 * subsystems go to registered readers, which must be in place before a theme is loaded. Some
 * results, such as panels, node compounds, icons and colours, are handed to other managers and not
 * kept here.
 */
#include "gui/GUIStyleManager.h"

#include <algorithm>

#include "core/BaseFile.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "engine/ColorManager.h"
#include "engine/Config.h"
#include "engine/NodeCompound.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "engine/SoundManager.h"
#include "gui/GUIManager.h"
#include "gui/GUIPanel.h"
#include "gui/GUIProgressbarStyle.h"
#include "gui/GUIScrollbarStyle.h"
#include "gui/GUITabStyle.h"
#include "gui/IconManager.h"
#include "gui/ResourceFiles.h"

// The delegated constructor sets up the members; this one adds the process-wide hooks and the
// standard readers. The lambdas look the singletons up when they are called, so the GUI manager is
// not needed yet at this point.
GUIStyleManager::GUIStyleManager() : GUIStyleManager(*Singleton<Config>::Instance(), *Singleton<IconManager>::Instance())
{
    // Node XML reaches the process's theme through these.
    ThemeNodeHooks hooks;
    hooks.nodeAlias = [](const std::string& name) { return Singleton<GUIStyleManager>::Instance()->GetNodeAlias(name); };
    hooks.mirroredFrame = CreateMirroredFrameNode;
    Singleton<SceneRepository>::Instance()->SetThemeHooks(hooks);
    // Cursors go to the mouse, which the GUI manager owns.
    RegisterElementReader("cursor", [](const XMLElement& element, bool) {
        Singleton<GUIManager>::Instance()->GetMouse().RegisterCursor(element);
    });
    RegisterElementReader("cursor_mod", [](const XMLElement& element, bool) {
        Singleton<GUIManager>::Instance()->GetMouse().RegisterCursorMod(element);
    });
    RegisterStyleReader("progressbar", [](const XMLElement& element) {
        return IntrusivePtr<GUISomeStyle>(new GUIProgressbarStyle(element));
    });
    RegisterStyleReader("scrollbar", &ReadScrollbarStyle);
    RegisterStyleReader("tabsheets", [](const XMLElement& e) { return IntrusivePtr<GUISomeStyle>(new GUITabStyle(e)); });
}

GUIStyleManager::GUIStyleManager(Config& config, IconManager& icons)
    : config_(config),
      icons_(icons),
      soundPlayer_([](const std::string& file) { return Singleton<SoundManager>::Instance()->play(file); })
{
    LOG_INFO << "GUIStyleManager::GUIStyleManager";
}

GUIStyleManager::~GUIStyleManager() { LOG_INFO << "GUIStyleManager::~GUIStyleManager"; }

// Registering an element name again replaces its reader. Names that LoadResources handles itself,
// and those with a style reader, are matched first, so a reader registered here under such a name
// is not reached.
void GUIStyleManager::RegisterElementReader(const std::string& element, ElementReader reader,
                                            std::function<void()> clear)
{
    readers_[element] = Reader{std::move(reader), std::move(clear)};
}

void GUIStyleManager::RegisterStyleReader(const std::string& element, StyleReader reader)
{
    styleReaders_[element] = std::move(reader);
}

bool GUIStyleManager::LoadThemes(const std::string& file, const std::string& themeName, bool reload)
{
    // The list is read with the reload flag set whatever the caller asked; the caller's flag
    // applies to the theme. If the list can't be read, the old one stays.
    IntrusivePtr<XMLElement> document = GetResourceXML(file, true);
    if (!document) return false;
    themes_.clear();
    for (const XMLElement::Child& child : document->GetChildren().front().second->GetChildren()) {
        if (child.first != "theme") continue;
        const XMLElement& theme = *child.second;
        themes_.push_back(GUIThemeInfo{theme.GetAttribute("name"), theme.GetAttribute("title"),
                                       theme.GetAttribute("file")});
    }
    LOG_INFO << "* GUI Themes loaded. Total: " << static_cast<int32_t>(themes_.size());
    return SetTheme(themeName, reload);
}

const GUIThemeInfo* GUIStyleManager::FindTheme(const std::string& name) const
{
    if (themes_.empty()) return nullptr;
    // An empty name selects the first theme listed. An unknown name gives null, and SetTheme then
    // leaves the current theme alone.
    if (name.empty()) return &themes_.front();
    for (const GUIThemeInfo& theme : themes_)
        if (theme.name == name) return &theme;
    return nullptr;
}

bool GUIStyleManager::SetTheme(const std::string& name, bool reload)
{
    const GUIThemeInfo* found = FindTheme(name);
    if (!found) return false;
    // A copy, because found points into themes_, and code run by the load or by the notification
    // could replace that list.
    const GUIThemeInfo theme = *found;
    config_.theme = theme.name;
    LOG_INFO << " * GUIStyleManager: switching to GUI Theme: \"" << theme.name << "\"";
    const bool ok = LoadTheme(theme.file, reload);
    // Listeners are told after the tables are filled, so they can fetch the new theme's styles at
    // once.
    if (ok) themeChanged(theme.name);
    return ok;
}

bool GUIStyleManager::LoadTheme(const std::string& file, bool reload)
{
    IntrusivePtr<XMLElement> document = GetResourceXML(file, reload);
    // The document is fetched before anything is cleared, so a missing file leaves the current
    // theme whole.
    if (!document) return false;
    currentThemeFile_ = file;
    SceneRepository& repository = *Singleton<SceneRepository>::Instance();
    repository.ClearPanels();
    repository.ClearCompounds();
    panelNames_.clear();
    // Readers that keep data of their own elsewhere get the chance to drop it; the clear function
    // is optional.
    for (auto& reader : readers_)
        if (reader.second.clear) reader.second.clear();
    // Old styles have to go before the new ones are read: GetStyle returns the first match, so a
    // leftover style would hide a new one of the same name and type.
    styles_.clear();
    parameters_.clear();
    fontAliases_.clear();
    nodeAliases_.clear();
    soundAliases_.clear();
    // The main file counts as open too, so an include that leads back to it is noticed.
    openFiles_.assign(1, NormalizePath(file));
    LoadResources(*document->GetChildren().front().second, reload);
    openFiles_.clear();
    LOG_INFO << "* Parameters loaded: " << static_cast<int32_t>(parameters_.size());
    LOG_INFO << "* Font aliases loaded: " << static_cast<int32_t>(fontAliases_.size());
    LOG_INFO << "* Node aliases loaded: " << static_cast<int32_t>(nodeAliases_.size());
    LOG_INFO << "* Sound aliases loaded: " << static_cast<int32_t>(soundAliases_.size());
    LOG_INFO << "* GUI styles loaded: " << static_cast<int32_t>(styles_.size());
    LOG_INFO << "* GUIPanel styles loaded: " << static_cast<int32_t>(panelNames_.size());
    return true;
}

// openFiles_ is the chain of files being read right now. If A includes B and B includes A, the
// second A is skipped with a warning, which stops endless recursion. A file that has been finished
// is off the chain and may be included again.
void GUIStyleManager::LoadIncluded(const std::string& file, bool reload)
{
    // Normalized so that different spellings of one path compare equal.
    const std::string resource = NormalizePath(file);
    if (std::find(openFiles_.begin(), openFiles_.end(), resource) != openFiles_.end()) {
        LOG_WARNING << "GUIStyleManager::LoadResources" << ": include already open, skipped: " << file;
        return;
    }
    IntrusivePtr<XMLElement> document = GetResourceXML(resource, reload);
    if (!document) return;
    openFiles_.push_back(resource);
    LoadResources(*document->GetChildren().front().second, reload);
    openFiles_.pop_back();
}

// Elements take effect in document order, and an include is read in full at its place. A later
// alias or parameter therefore overwrites an earlier one of the same name. Elements that nobody
// handles are ignored.
void GUIStyleManager::LoadResources(const XMLElement& element, bool reload)
{
    for (const XMLElement::Child& child : element.GetChildren()) {
        const std::string& name = child.first;
        const XMLElement& item = *child.second;
        if (name == "include") {
            LoadIncluded(item.GetText(), reload);
        } else if (name == "fontalias") {
            fontAliases_[item.GetAttribute("name")] = item.GetAttribute("file");
        } else if (name == "soundalias") {
            soundAliases_[item.GetAttribute("name")] = item.GetAttribute("file");
        } else if (name == "parameters") {
            for (const auto& attribute : item.GetAttributes()) parameters_[attribute.first] = attribute.second;
        } else if (name == "nodealias") {
            // The file passed along is the theme's main file, also for nodes defined in an
            // included one, as LoadIncluded does not change currentThemeFile_.
            nodeAliases_[item.GetAttribute("name")] =
                Singleton<SceneRepository>::Instance()->LoadNode(item, IntrusivePtr<SceneNode>(), currentThemeFile_);
        } else if (name == "iconset") {
            icons_.LoadIcons(item.GetText());
        } else if (name == "colorset") {
            Singleton<ColorManager>::Instance()->LoadColorSets(item.GetText());
        } else if (name == "panel") {
            IntrusivePtr<GUIPanel> panel(new GUIPanel(&item));
            Singleton<SceneRepository>::Instance()->AddPanel(panel->GetName(), IntrusivePtr<PanelSkin>(panel));
            panelNames_.insert(panel->GetName());
        } else if (name == "nodecompound") {
            IntrusivePtr<NodeCompound> compound(new NodeCompound(item));
            Singleton<SceneRepository>::Instance()->AddCompound(compound->GetName(), compound);
        } else if (styleReaders_.count(name)) {
            // A style reader may return null for an unusable element, as the scroll-bar one does;
            // it is not stored, so GetStyle can rely on the entries.
            if (IntrusivePtr<GUISomeStyle> style = styleReaders_[name](item)) styles_.push_back(style);
        } else if (readers_.count(name)) {
            readers_[name].read(item, reload);
        }
    }
}

// The type is part of the key: a tab style and a scroll-bar style may share a name. Among equals
// the first one loaded wins, and null means that there is none.
IntrusivePtr<GUISomeStyle> GUIStyleManager::GetStyle(const std::string& name, int32_t type) const
{
    for (const IntrusivePtr<GUISomeStyle>& style : styles_)
        if (style->GetType() == type && style->GetName() == name) return style;
    return IntrusivePtr<GUISomeStyle>();
}

IntrusivePtr<GUIProgressbarStyle> GUIStyleManager::GetProgressBarStyle(const std::string& name) const
{
    return IntrusivePtrCast<GUIProgressbarStyle>(GetStyle(name, GUIProgressbarStyle::kType));
}

namespace {

template <class Map>
typename Map::mapped_type Lookup(const Map& map, const std::string& name)
{
    // Uses find and not the index operator, which would add an entry for every unknown name. A
    // miss gives an empty string or a null pointer.
    const auto found = map.find(name);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

}  // namespace

IntrusivePtr<SceneNode> GUIStyleManager::GetNodeAlias(const std::string& name) const
{
    IntrusivePtr<SceneNode> alias = Lookup(nodeAliases_, name);
    if (!alias) return alias;
    // Callers get their own copy, so changing it leaves the theme's template as it was loaded.
    IntrusivePtr<SceneNode> copy = IntrusivePtrCast<SceneNode>(alias->Clone(true));
    // Times in the theme count from 0: the copy starts now.
    if (!copy->IsSpawner()) copy->ShiftTime(copy->Now(), true);
    return copy;
}

std::string GUIStyleManager::GetFontAlias(const std::string& name) const { return Lookup(fontAliases_, name); }

std::string GUIStyleManager::GetSoundAlias(const std::string& name) const { return Lookup(soundAliases_, name); }

std::string GUIStyleManager::GetParameter(const std::string& name) const { return Lookup(parameters_, name); }

bool GUIStyleManager::PlaySound(const std::string& alias)
{
    // No sound is a normal case, for instance a style without a click sound, so it passes without
    // a warning.
    if (alias.empty()) return false;
    // A name containing a dot is taken as a file name and played directly; otherwise it is looked
    // up among the theme's sound aliases.
    const std::string file = alias.find('.') != std::string::npos ? alias : GetSoundAlias(alias);
    if (!file.empty()) return soundPlayer_(file);
    LOG_WARNING << "GUIStyleManager::PlaySound" << ": invalid alias name: " << alias;
    return false;
}
