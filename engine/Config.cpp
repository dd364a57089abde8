/*
 * Keeps the settings in public fields and ties the file to the object's lifetime: the constructor
 * loads it, the destructor saves it. Load overwrites just the fields whose tags it meets, so the
 * defaults stand for the rest, and Format writes back the same set of tags. A new setting
 * therefore needs both a branch in Load and a line in Format, or its value does not last from one
 * run to the next.
 */
#include "engine/Config.h"

#include <cstdio>

#include "BuildSettings.h"
#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/TextUtils.h"
#include "core/XMLLoader.h"

namespace {

// A bare ampersand is not well-formed XML text, and links often carry one: "?a=1&b=2" is written
// as "?a=1&amp;b=2".
std::string EscapeAmpersands(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// Six decimals, so 0.4f is written as "0.400000" and its float noise is dropped. The largest float
// has 39 digits before the point, which the buffer holds with room to spare.
std::string FloatText(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    return buffer;
}

std::string Line(const char* key, const std::string& value)
{
    return std::string("\t\t<") + key + ">" + value + "</" + key + ">\n";
}

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// path_ has to be set before the body runs, since Load opens it. The home link gets its built-in
// value first, so a "homelink" tag in the file can replace it.
Config::Config() : homeLink(BuildSettings::kHomeLink), path_(GetPath())
{
    LOG_INFO << "Config::Config";
    Load();
}

Config::~Config()
{
    Save();
    LOG_INFO << "Config::~Config";
}

std::string Config::GetPath()
{
    // The storage folder text ends with a backslash, or is empty.
    return Singleton<Core>::Instance()->storagePath + "config.xml";
}

bool Config::Load()
{
    LOG_INFO << "Loading config from " << path_ << "...";
    IntrusivePtr<File> file(new File);
    // Each early return in this method comes before the first field is assigned, so a failed load
    // leaves the settings as they were. The constructor ignores the result and carries on with the
    // defaults.
    if (!file->Open(path_, File::kRead)) {
        LOG_WARNING << "Configuration file is not found: default settings used";
        return false;
    }
    XMLLoader loader{IntrusivePtr<BaseFile>(file)};
    IntrusivePtr<XMLElement> root = loader.Load(true, false, 0);
    // A document that does not parse has no element to read either.
    if (!root || root->GetChildren().empty()) {
        LOG_WARNING << "Configuration file is empty: default settings used";
        return false;
    }
    // The loader's root is only a holder; the document's own top element is its first child, which
    // the emptiness check above guarantees.
    const XMLElement::Child& top = root->GetChildren().front();
    if (top.first != "config") {
        LOG_ERROR << "Configuration file is corrupt: root tag must be <config>";
        return false;
    }
    // Tags are applied in document order, so the last of a repeated tag wins. An unknown tag is
    // logged but not kept, so the next Save drops it.
    for (const XMLElement::Child& child : top.second->GetChildren()) {
        const std::string& name = child.first;
        const std::string& text = child.second->GetText();
        if (name == "language") language = text;
        else if (name == "theme") theme = text;
        else if (name == "homelink") homeLink = text;
        else if (name == "soundvolume") soundVolume = StrToFloat(text);
        else if (name == "musicvolume") musicVolume = StrToFloat(text);
        else if (name == "maxfps") maxFps = StrToInt(text);
        else if (name == "windowwidth") windowWidth = StrToInt(text);
        else if (name == "windowheight") windowHeight = StrToInt(text);
        else if (name == "fullscreen") fullscreen = StrToBool(text);
        else if (name == "systemcursor") systemCursor = StrToBool(text);
        else if (name == "debuginfo") debugInfo = StrToBool(text);
        else if (name == "languagedetected") languageDetected = StrToBool(text);
        else if (name == "resolutiondetected") resolutionDetected = StrToBool(text);
        else LOG_WARNING << "Unknown tag in config: <" << name << ">";
    }
    LOG_INFO << "Loading config done.";
    return true;
}

std::string Config::Format() const
{
    std::string text = "<config>\n";
    text += Line("language", language);
    text += Line("theme", theme);
    text += Line("soundvolume", FloatText(soundVolume));
    text += Line("musicvolume", FloatText(musicVolume));
    text += Line("maxfps", std::to_string(maxFps));
    text += Line("fullscreen", Flag(fullscreen));
    text += Line("windowwidth", std::to_string(windowWidth));
    text += Line("windowheight", std::to_string(windowHeight));
    text += Line("systemcursor", Flag(systemCursor));
    text += Line("languagedetected", Flag(languageDetected));
    text += Line("resolutiondetected", Flag(resolutionDetected));
    text += Line("debuginfo", Flag(debugInfo));
    text += Line("homelink", EscapeAmpersands(homeLink));
    text += " </config>\n";
    return text;
}

void Config::Save()
{
    const std::string text = Format();
    File file;
    file.Open(path_, File::kWriteNew);
    // A file that did not open logs the write to a closed file as well; only
    // an opened file is closed, so nothing more is reported.
    file.Write(text.data(), static_cast<int32_t>(text.size()));
    if (file.IsOpened()) file.Close();
}
