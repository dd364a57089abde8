/*
 * Defines the names and texts that the header declares extern, so both programs use one copy of
 * each. The two tables are looked up by number, which makes the order of their entries part of
 * their meaning.
 */
#include "core/Constants.h"

namespace Constants {

const char kAgentRegistryKey[] = "Software\\Quarvel\\Update";
const char kAgentVisibleValue[] = "agent_visible";
const char kMaxConnectionsValue[] = "max_connections";
const char kTaskListFileName[] = ".tasks";
const char kCompletionMarkerFileName[] = "complete.sign";
const char kAgentTitle[] = "Quarvel Update Agent";
const char kAgentExeName[] = "Quarvel Update Agent.exe";

const char kMaker[] = "Quarvel";
const char kGameTitle[] = "Ashgrove 2";
const char kLauncherTitle[] = "Ashgrove 2 Launcher";
const char kLauncherExeName[] = "Ashgrove 2.exe";
const char kGameExecutable[] = "game\\core.exe";
const char kNewsCacheFile[] = "banner.xml";
// Index 3 must stay, though empty: a shorter list would still compile and leave a null pointer
// there.
const char* const kProductCodes[kProductCodeCount] = {"<NONE>", "BRISKEL", "ASHGROVE", ""};
const char* const kServerKinds[kServerKindCount] = {"GeneralServer", "BillingServer", "GameProxy", "GameServer",
                                                    "GameLauncher"};

const char kAccountIdKey[] = "gid";
const char kLoginKey[] = "login";

const char kDataFolder[] = "data";
const char kInstanceMappingPrefix[] = "x9Ytrt_";

}  // namespace Constants
