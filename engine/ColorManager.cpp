/*
 * Turns colour text from XML into 32-bit values: text that looks like a number is parsed, other
 * text is looked up in the current set, first as written and then with the name prefix in front.
 * current_ points into sets_, so the two change together: a load drops the pointer before it
 * clears the map and selects again once the map is filled. While no set is current, names find
 * nothing and the caller's default comes back.
 */
#include "engine/ColorManager.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "core/Log.h"
#include "core/TextUtils.h"
#include "core/XMLElement.h"
#include "engine/SceneRepository.h"

uint32_t ParseColorNumber(const std::string& text)
{
    // strtoul of a 32-bit unsigned long: an optional sign before the digits,
    // the sign applied in 32 bits, and ULONG_MAX for what does not fit.
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Needed because strtoull accepts a sign of its own: here "+-5" stops at the second sign and
    // gives 0.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(p, nullptr, 0);
    // Tested before the sign is applied, so "-4294967296" also gives 0xFFFFFFFF, while "-1" gets
    // there by wrapping below.
    if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

ColorManager::ColorManager() { LOG_INFO << "ColorManager::ColorManager"; }

ColorManager::~ColorManager() { LOG_INFO << "ColorManager::~ColorManager"; }

bool ColorManager::LoadColorSets(const std::string& resourceName)
{
    IntrusivePtr<XMLElement> root = Singleton<SceneRepository>::Instance()->GetXML(resourceName);
    if (!root) return false;
    current_ = nullptr;
    sets_.clear();
    for (const auto& child : root->GetChildren()) {
        if (child.first != "colorset") continue;
        ColorSet set;
        for (const auto& alias : child.second->GetChildren()) {
            if (alias.first != "alias") continue;
            // A repeated alias name keeps its last colour; a repeated set name replaces the whole
            // earlier set, without merging.
            set[alias.second->GetAttribute("name")] = ParseColorNumber(alias.second->GetAttribute("color"));
        }
        sets_[child.second->GetAttribute("name")] = std::move(set);
    }
    // With no "colorset" element the load still succeeds, but no set is current.
    if (!sets_.empty()) SelectColorSet(sets_.begin()->first);
    return true;
}

bool ColorManager::SelectColorSet(const std::string& name)
{
    auto found = sets_.find(name);
    current_ = found == sets_.end() ? nullptr : &found->second;
    return current_ != nullptr;
}

const ColorManager::ColorSet* ColorManager::GetColorSet(const std::string& name) const
{
    auto found = sets_.find(name);
    return found == sets_.end() ? nullptr : &found->second;
}

bool ColorManager::IsNumber(const std::string& text)
{
    if (!text.empty() && text[0] == '0') return true;
    const int32_t n = StrToInt(text);
    // Without a leading zero the text must survive the round trip unchanged, so "12px" is taken as
    // a name.
    return n != 0 && ToString(n) == text;
}

uint32_t ColorManager::GetColor(const std::string& text, uint32_t defaultColor) const
{
    if (text.empty()) return defaultColor;
    if (IsNumber(text)) return ParseColorNumber(text);
    uint32_t found = Lookup(text);
    if (found == kNotFound && !namePrefix_.empty()) found = Lookup(namePrefix_ + text);
    return found == kNotFound ? defaultColor : found;
}

uint32_t ColorManager::Lookup(const std::string& name) const
{
    if (!current_) return kNotFound;
    auto found = current_->find(name);
    return found == current_->end() ? kNotFound : found->second;
}
