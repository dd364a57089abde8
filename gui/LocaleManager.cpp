/*
 * Chooses a language at construction, then loads what it needs: texts, fallback texts, fonts and
 * icon sets. Start scans the language folder and hands an index to SetLanguage, which records it
 * in the settings and calls LoadLanguage. ProcessXML flattens the XML tree into the text tables
 * that GetString reads, and ExpandText replaces references in a text through GetString. codePage_
 * is shared state: LoadLanguage sets it before any text is converted, and the fallback file is
 * converted with it too.
 */
#include "gui/LocaleManager.h"

#include <algorithm>
#include <cstdlib>

#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/Directory.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/XMLLoader.h"
#include "engine/Config.h"
#include "engine/SceneGraph.h"
#include "gui/GUIStyleManager.h"
#include "gui/IconManager.h"
#include "gui/Languages.h"
#include "gui/ResourceFiles.h"
#include "platform/CodePage.h"

namespace {

const char kMarker[] = "$hierarchy.";
// sizeof counts the terminating zero, which is no part of the marker: 12 - 1 = 11.
constexpr size_t kMarkerLength = sizeof(kMarker) - 1;

// The dot belongs to the set because keys are dotted paths such as "menu.ok".
bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The root element of a parsed document.
const XMLElement& RootElement(const XMLElement& document) { return *document.GetChildren().front().second; }

// The scene graph's debug overlay in the process's language's first font,
// when it has one.
bool WriteOverlayText(const std::string& text, SceneNode& parent, uint32_t colour, int32_t shadowType,
                      uint32_t shadowColour)
{
    // The overlay can be drawn before the manager exists or after it is gone; checking first keeps
    // Instance from being called then.
    if (Singleton<LocaleManager>::IsDestroyed() || !Singleton<LocaleManager>::Exists()) return false;
    const IntrusivePtr<Font> font = Singleton<LocaleManager>::Instance()->GetFont(0);
    return font && font->CreateMarkupLineNode(text, parent, colour, shadowType, shadowColour, true);
}

}  // namespace

LocaleManager::LocaleManager()
    : LocaleManager(*Singleton<Config>::Instance(), *Singleton<GUIStyleManager>::Instance(),
                    *Singleton<IconManager>::Instance())
{
    // The engine has no fonts of its own: the process's language writes its
    // overlay, as the GUI manager gives it the GUI's counts.
    SceneGraph::SetOverlayTextHook(&WriteOverlayText);
}

// The three objects are held by reference and used again at each language change, so they must
// outlive the manager. The themes' font aliases must be readable by now, because the language is
// loaded from within this constructor.
LocaleManager::LocaleManager(Config& config, const GUIStyleManager& styles, IconManager& icons)
    : config_(config), styles_(styles), icons_(icons)
{
    Start();
}

LocaleManager::~LocaleManager() { LOG_INFO << "LocaleManager::~LocaleManager"; }

void LocaleManager::Start()
{
    LOG_INFO << "LocaleManager::LocaleManager";
    if (!FindLanguages()) {
        LOG_ERROR << "Language resources not found: program stopped";
        Singleton<Core>::Instance()->Shutdown(0);
        // Leaving here matters: the choice below may take the first entry of languages_, which
        // must not be empty.
        return;
    }
    const int32_t configured = GetLanguageIndex(config_.language);
    // The configured name counts only when it is a known language, its file was found, and a
    // language has been chosen before. Otherwise the system's language gets its turn.
    if (configured >= 0 && languages_.count(configured) && config_.languageDetected) {
        SetLanguage(configured);
        return;
    }
    int32_t chosen = GetSystemLanguageIndex();
    const std::string name = GetLanguageName(chosen);
    if (languages_.count(chosen)) {
        LOG_INFO << "Preferred language is " << name;
    } else {
        LOG_INFO << "Preferred language is \"" << name << "\" but we don't have it";
        // English, or the first language found when there is no English file.
        chosen = languages_.count(0) ? 0 : languages_.begin()->first;
    }
    // Set before switching, so that a later start with these settings takes the configured
    // language in the branch above.
    config_.languageDetected = true;
    SetLanguage(chosen);
}

bool LocaleManager::ReadLanguageFileName(const std::string& path, int32_t& language, int32_t& codePage)
{
    // The file's own name decides; the folders above it say nothing.
    const size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "deutsch-1252.xml" gives language 1 and code page 1252. The code page lies between the last
    // dash and the last dot, so further dashes in the name do no harm. The outputs may already be
    // written when the result is false.
    language = GetLanguageIndex(name);
    const size_t dash = name.rfind('-');
    const size_t dot = name.rfind('.');
    if (language < 0 || dash == std::string::npos || dot == std::string::npos || dash > dot) return false;
    codePage = StrToInt(name.substr(dash + 1, dot - dash - 1));
    return codePage != 0;
}

bool LocaleManager::FindLanguages()
{
    languages_.clear();
    std::vector<std::string> files;
    ListFilesRecursive(NormalizePath("/language"), ".xml", files, false);
    for (const std::string& path : files) {
        int32_t language = -1, codePage = 0;
        if (!ReadLanguageFileName(path, language, codePage)) continue;
        if (!platform::IsKnownCodePage(static_cast<uint32_t>(codePage))) {
            LOG_WARNING << "Language file ignored: code page " << codePage << " is not supported: " << path;
            continue;
        }
        // One file per language: a later file for the same language replaces the earlier one.
        languages_[language] = Language{path, codePage};
        LOG_INFO << "Found language resources: " << GetLanguageName(language) << " in " << path
                 << ", codepage: " << codePage;
    }
    return !languages_.empty();
}

void LocaleManager::SetLanguage(int32_t index)
{
    const std::string name = GetLanguageName(index);
    // The table's spelling goes into the settings, which GetLanguageIndex can turn back into the
    // same index at the next start.
    config_.language = name;
    LOG_INFO << "Language switched to: " << name;
    currentLanguage_ = index;
    LoadLanguage(name);
}

// The old texts are dropped first, so a language without a file leaves the text table empty, while
// the fallback texts, fonts and icons stay as they were.
bool LocaleManager::LoadLanguage(const std::string& name)
{
    texts_.clear();
    const auto found = languages_.find(GetLanguageIndex(name));
    if (found == languages_.end()) return false;
    const Language& language = found->second;
    // Must come before LoadDefaultLanguage, which converts its file into this code page.
    codePage_ = language.codePage;
    IntrusivePtr<XMLElement> document = LoadXMLInCodePage(language.path, codePage_);
    if (!document) {
        // The language is already committed to: without its texts nothing can be shown.
        LOG_ERROR << "Unable to load language file: " << language.path << ": program stopped";
        Singleton<Core>::Instance()->Shutdown(0);
        return false;
    }
    // Starting at the root's children with an empty prefix keeps the root's name out of the keys:
    // the element at hierarchy.menu.ok is stored as "menu.ok". ExpandText cuts the same part off a
    // reference.
    ProcessXML(codePage_, RootElement(*document).GetChildren(), texts_, std::string());
    LOG_INFO << "Language file is loaded: " << language.path;

    // Cleared even when the new language names no fallback, so that the previous language's
    // fallback texts don't linger.
    defaultTexts_.clear();
    if (IntrusivePtr<XMLElement> fallback = document->FindPath("hierarchy.defaultlanguage"))
        LoadDefaultLanguage(fallback->GetText());
    LoadFonts(*document);
    // Gaps in the numbering are allowed. Sets are loaded in rising order, so an icon in a higher
    // set replaces one of the same name in a lower set, and icons from an earlier language remain
    // unless replaced.
    for (int32_t n = 1; n <= 10; ++n)
        if (IntrusivePtr<XMLElement> set = document->FindPath("hierarchy.iconset" + ToString(n)))
            icons_.LoadIcons(NormalizePath(set->GetText()));
    return true;
}

void LocaleManager::LoadFonts(const XMLElement& document)
{
    // Elements count from 1 and slots from 0: font1 fills slot 0. A slot the document doesn't
    // mention keeps the font it had.
    for (int32_t slot = 0; slot < kFontSlots; ++slot) {
        if (IntrusivePtr<XMLElement> file = document.FindPath("hierarchy.font" + ToString(slot + 1))) {
            LOG_INFO << "Loading font file: " << file->GetText();
            fonts_[static_cast<size_t>(slot)] = IntrusivePtr<Font>(new Font(file->GetText(), slot));
        }
    }
    // Runs after the direct files so that an alias wins over a font element for the same slot. An
    // alias the themes don't resolve leaves the slot alone.
    for (int32_t n = 1; n <= kFontSlots; ++n) {
        IntrusivePtr<XMLElement> alias = document.FindPath("hierarchy.fontalias" + ToString(n));
        if (!alias) continue;
        const std::string file = styles_.GetFontAlias(alias->GetText());
        if (file.empty()) continue;
        LOG_INFO << "Loading font alias: " << alias->GetText() << ", font file: " << file;
        fonts_[static_cast<size_t>(n - 1)] = IntrusivePtr<Font>(new Font(file, n - 1));
    }
}

bool LocaleManager::LoadDefaultLanguage(const std::string& name)
{
    defaultTexts_.clear();
    int32_t fileCodePage = 0;
    // The first run of digits in the name is its code page, as 1252 in "english-1252.xml". It is
    // used only while no current code page is set.
    const size_t digit = name.find_first_of("0123456789");
    if (digit != std::string::npos) {
        fileCodePage = static_cast<int32_t>(std::strtoul(name.c_str() + digit, nullptr, 10));
        LOG_INFO << "Default language: code page: " << fileCodePage;
    }
    // Its texts stand in for the current language's, so they are converted into
    // the current code page: the current fonts draw them.
    const int32_t codePage = codePage_ != 0 ? codePage_ : fileCodePage;
    IntrusivePtr<XMLElement> document = LoadXMLInCodePage("/language/" + name, codePage);
    if (!document) {
        LOG_WARNING << "Unable to load default language file: " << name;
        return false;
    }
    ProcessXML(codePage, RootElement(*document).GetChildren(), defaultTexts_, std::string());
    return true;
}

// Recursion carries the path in prefix: under "menu." a child "ok" gets the key "menu.ok". A
// repeated key keeps its last value.
void LocaleManager::ProcessXML(int32_t codePage, const XMLElement::Children& elements, TextTable& table,
                               const std::string& prefix)
{
    for (const XMLElement::Child& child : elements) {
        const XMLElement& element = *child.second;
        const std::string key = prefix + child.first;
        const std::string include = element.GetAttribute("include");
        if (!include.empty()) {
            const std::string resource = NormalizePath(include);
            // Only includes still open are refused, which stops a file from including itself
            // directly or through others. The same file may still be included again elsewhere,
            // under another key.
            if (std::find(openIncludes_.begin(), openIncludes_.end(), resource) != openIncludes_.end()) {
                LOG_WARNING << "LocaleManager::ProcessXML" << ": include already open, skipped: " << include;
            } else {
                IntrusivePtr<MemoryFile> data = GetResourceData(include);
                if (!data) continue;
                XMLLoader loader{IntrusivePtr<BaseFile>(data)};
                IntrusivePtr<XMLElement> included = loader.Load(true, false, codePage);
                if (!included || included->GetChildren().empty()) {
                    LOG_ERROR << "LocaleManager::ProcessXML" << ": unable to include file: " << include;
                } else {
                    openIncludes_.push_back(resource);
                    // The included root's name is dropped and its children are placed under the
                    // including element's key. That element's own children come afterwards, so
                    // they override included texts with the same key.
                    ProcessXML(codePage, RootElement(*included).GetChildren(), table, key + ".");
                    openIncludes_.pop_back();
                }
            }
        }
        // Text is stored for leaves only. An empty leaf gets no entry, so GetString goes on to the
        // fallback table for it.
        if (!element.GetChildren().empty()) ProcessXML(codePage, element.GetChildren(), table, key + ".");
        else if (!element.GetText().empty()) table[key] = element.GetText();
    }
}

std::string LocaleManager::GetString(const std::string& key) const
{
    if (key.empty()) return std::string();
    const auto found = texts_.find(key);
    if (found != texts_.end()) return found->second;
    // Logged even when the fallback table then supplies the text, so gaps in a translation show up
    // in the log.
    LOG_WARNING << "Current language: resources not found: " << key;
    if (!defaultTexts_.empty()) {
        const auto fallback = defaultTexts_.find(key);
        if (fallback != defaultTexts_.end()) return fallback->second;
        LOG_WARNING << "Default language: resources not found: " << key;
    }
    return std::string();
}

std::string LocaleManager::ExpandText(const std::string& text) const
{
    std::string result = text;
    int32_t replacements = 0;
    while (result.size() >= kMarkerLength + 1) {
        // Each search starts from the beginning again, so references inside a text just inserted
        // are expanded as well.
        const size_t marker = result.find(kMarker);
        if (marker == std::string::npos) break;
        if (replacements == kMaxReplacements) {
            LOG_WARNING << "LocaleManager::ExpandText: more than " << kMaxReplacements
                        << " references, the rest is left as it is";
            break;
        }
        // In "Press $hierarchy.menu.ok now" the marker is at 6, the key starts at 17 and ends at
        // 24, and the 18 characters from 6 on are replaced by the text of "menu.ok". An unknown
        // key leaves nothing in its place.
        const size_t start = marker + kMarkerLength;
        size_t end = start;
        while (end < result.size() && IsIdentifierChar(result[end])) ++end;
        // A sentence's full stop after a reference is the sentence's.
        if (end < result.size())
            while (end > start && result[end - 1] == '.') --end;
        result.replace(marker, end - marker, GetString(result.substr(start, end - start)));
        ++replacements;
    }
    return result;
}

IntrusivePtr<Font> LocaleManager::GetFont(int32_t slot) const
{
    // A slot in range can still hold null when no language has filled it, so callers must test the
    // result.
    if (slot < 0 || slot >= kFontSlots) return IntrusivePtr<Font>();
    return fonts_[static_cast<size_t>(slot)];
}

std::string Translate(const std::string& text) { return Singleton<LocaleManager>::Instance()->ExpandText(text); }
