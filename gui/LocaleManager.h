#pragma once
// The current language: found among the language files of the data folder,
// chosen once at start (the settings' language, else the system's, else
// English), its texts flattened into dotted keys with a fallback table from a
// default-language file, its five fonts and its icon sets. Texts are 8-bit
// strings in the language's code page.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/XMLElement.h"
#include "gui/Font.h"

class Config;
class GUIStyleManager;
class IconManager;

class LocaleManager {
public:
    struct Language {
        std::string path;
        int32_t codePage = 0;
    };
    using TextTable = std::map<std::string, std::string>;

    static constexpr int32_t kFontSlots = 5;
    // A text expands at most this many references; a text that refers to itself
    // would otherwise grow for ever.
    static constexpr int32_t kMaxReplacements = 100;

    // The process's settings, themes and icons.
    LocaleManager();
    // Chooses and loads the language with these.
    LocaleManager(Config& config, const GUIStyleManager& styles, IconManager& icons);
    ~LocaleManager();
    LocaleManager(const LocaleManager&) = delete;
    LocaleManager& operator=(const LocaleManager&) = delete;

    bool FindLanguages();
    void SetLanguage(int32_t index);
    bool LoadLanguage(const std::string& name);
    bool LoadDefaultLanguage(const std::string& name);
    void ProcessXML(int32_t codePage, const XMLElement::Children& elements, TextTable& table,
                    const std::string& prefix);

    std::string GetString(const std::string& key) const;
    std::string ExpandText(const std::string& text) const;
    IntrusivePtr<Font> GetFont(int32_t slot) const;

    int32_t GetCodePage() const { return codePage_; }
    int32_t GetCurrentLanguage() const { return currentLanguage_; }
    const std::map<int32_t, Language>& GetLanguages() const { return languages_; }
    const TextTable& GetTexts() const { return texts_; }
    const TextTable& GetDefaultTexts() const { return defaultTexts_; }

    // The naming rule: the language and code page a file's name gives; false
    // when the file is no language file.
    static bool ReadLanguageFileName(const std::string& path, int32_t& language, int32_t& codePage);

private:
    void Start();
    void LoadFonts(const XMLElement& root);

    Config& config_;
    const GUIStyleManager& styles_;
    IconManager& icons_;
    int32_t codePage_ = 0;
    std::array<IntrusivePtr<Font>, kFontSlots> fonts_;
    std::map<int32_t, Language> languages_;
    int32_t currentLanguage_ = -1;
    TextTable texts_;
    TextTable defaultTexts_;
    // The include resources open up the chain of the element being flattened.
    std::vector<std::string> openIncludes_;
};

// A text with its "$hierarchy." references replaced by the current language's texts.
std::string Translate(const std::string& text);
