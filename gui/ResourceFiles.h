#pragma once
// How the toolkit reads its XML resources and data files of the data folder.
#include <cstdint>
#include <string>

#include "core/BaseFile.h"
#include "core/XMLElement.h"

// The parsed resource (its root holds the document's top element), or null when
// it cannot be read or parsed. Text stays UTF-8.
IntrusivePtr<XMLElement> GetResourceXML(const std::string& name, bool bypassCache = false);
// The parsed file with its texts converted into a code page (0: UTF-8 kept),
// read afresh; null when it cannot be read or parsed.
IntrusivePtr<XMLElement> LoadXMLInCodePage(const std::string& name, int32_t codePage);
// The whole resource in memory, or null when it cannot be read.
IntrusivePtr<MemoryFile> GetResourceData(const std::string& name);
