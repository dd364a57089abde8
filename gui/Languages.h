#pragma once
// The languages the toolkit knows: a fixed table of names, a language being its
// index everywhere, and the system's language from its default locale.
#include <cstdint>
#include <string>

constexpr int32_t kLanguageCount = 19;
extern const char* const LanguageNames[kLanguageCount];

// The index of the first name the text contains, without regard to case; -1 for none.
int32_t GetLanguageIndex(const std::string& text);
// The name of an index; "English" for an index outside the table (also for the
// -1 of "no language").
std::string GetLanguageName(int32_t index);
// The language of the system's default locale identifier; 0 (English) for one not listed.
int32_t GetSystemLanguageIndex();
// The same for a given identifier (its low 16 bits).
int32_t GetLanguageIndexOfLcid(uint32_t lcid);
