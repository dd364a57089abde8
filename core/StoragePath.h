#pragma once
// Each program's storage folder: the first application-data folder it can write
// to, with the maker's folder and the program's sub-folder below it.
#include <cstdint>
#include <string>

// The special folder (common, roaming or local application data), created when
// missing; "" when the system or the user has none for the id.
std::string GetSpecialFolderPath(int32_t id);

// Creates special folder + relative level by level; the absolute folder with a
// trailing backslash. Without the special folder, the data folder below the
// working folder stands in.
std::string CreateFolderPath(int32_t id, const std::string& relative);

// A test file can be written into the folder (it is removed again).
bool IsFolderWritable(const std::string& folder);

// The first writable of the common, roaming and local candidates for
// maker\sub, with a trailing backslash; "" (after telling the user) when none is.
// A kind of folder the user has none of is no candidate, and neither is a
// folder that an account other than root and the user can change, or a folder
// on the way to it.
std::string GetStoragePath(const std::string& maker, const std::string& sub);

// The agent's storage folder, or with the flag the path of its installed
// executable there; lower-cased. Chosen anew on each call.
std::string GetAgentPath(bool withExecutable);
