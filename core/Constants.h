#pragma once
// Names and texts both programs share. The server base and the keys are settings
// of the build (BuildSettings.h); keys are never logged.
#include "BuildSettings.h"

namespace Constants {

// The agent and its protocol.
extern const char kAgentRegistryKey[];         // "Software\Quarvel\Update" under HKEY_CURRENT_USER
extern const char kAgentVisibleValue[];        // non-zero shows the agent's console
extern const char kMaxConnectionsValue[];      // the torrent session's connection limit
extern const char kTaskListFileName[];         // the saved downloads in the agent's storage folder
extern const char kCompletionMarkerFileName[]; // the marker in a finished download's folder
extern const char kAgentTitle[];               // console title and single-instance guard name
extern const char kAgentExeName[];             // beside the launcher and in the agent's storage folder
inline constexpr char kAgentFileListName[] = "files";  // the self-update's file list below the update folder
inline constexpr const char* kRegistrationKey = BuildSettings::kRegistrationKey;

// The product.
extern const char kMaker[];                    // the maker's folder and registry path
extern const char kGameTitle[];
extern const char kLauncherTitle[];
extern const char kLauncherExeName[];          // inside the launcher's versioned folders
extern const char kGameExecutable[];           // relative to the game folder
inline constexpr const char* kServerBase = BuildSettings::kServerBase;
inline constexpr char kNewsFeedPath[] = "/news/xml/";  // below the server base
inline constexpr char kTrackingPath[] = "/visit/track-brief/";  // below the server base or a site
extern const char kNewsCacheFile[];            // in the launcher's storage folder
inline constexpr const char* kGameLaunchKey = BuildSettings::kGameLaunchKey;
// Product code by game id 0 to 3; the launcher registers with id 3, whose code is empty.
constexpr int kProductCodeCount = 4;
extern const char* const kProductCodes[kProductCodeCount];
// A connected client's kind by its number 0 to 4, for the agent's log.
constexpr int kServerKindCount = 5;
extern const char* const kServerKinds[kServerKindCount];

// Value names in the game's settings file.
extern const char kAccountIdKey[];
extern const char kLoginKey[];

// The core.
extern const char kDataFolder[];               // the default data root
extern const char kInstanceMappingPrefix[];    // prefix of every single-instance guard's name

}  // namespace Constants
