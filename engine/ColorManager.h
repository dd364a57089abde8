#pragma once
// Colour values written in XML as 32-bit 0xAARRGGBB numbers: a number is taken as
// it is, a name is looked up in the theme's current colour set.
#include <cstdint>
#include <map>
#include <string>

// A colour number: C strtoul with base detection ("0x" hexadecimal, a leading
// "0" octal, decimal otherwise) in 32 bits, so a value past 32 bits is
// 0xFFFFFFFF and a negative one wraps; text that is no number gives 0.
uint32_t ParseColorNumber(const std::string& text);

class ColorManager {
public:
    using ColorSet = std::map<std::string, uint32_t>;

    // Inside a lookup this value means "not found": a set entry of exactly this
    // colour counts as missing.
    static constexpr uint32_t kNotFound = 0x00010203;

    ColorManager();
    ~ColorManager();
    ColorManager(const ColorManager&) = delete;
    ColorManager& operator=(const ColorManager&) = delete;

    // Replaces every set by the "colorset" elements of the XML resource and makes
    // the first set by name current. A resource that cannot be read leaves the
    // sets as they were and gives false.
    bool LoadColorSets(const std::string& resourceName);
    // An unknown name makes no set current and gives false.
    bool SelectColorSet(const std::string& name);
    const ColorSet* GetColorSet(const std::string& name) const;

    // A number's value, else the current set's colour of the name (then of the
    // name prefix followed by the name), else the default.
    uint32_t GetColor(const std::string& text, uint32_t defaultColor) const;

    void SetNamePrefix(const std::string& prefix) { namePrefix_ = prefix; }
    std::string GetNamePrefix() const { return namePrefix_; }

    // Whether the text is written as a number (see GetColor).
    static bool IsNumber(const std::string& text);

private:
    uint32_t Lookup(const std::string& name) const;

    std::map<std::string, ColorSet> sets_;
    const ColorSet* current_ = nullptr;
    std::string namePrefix_;
};
