/*
 * Defines the start-up's shared globals and puts them back to their initial values.
 */
#include "launcher/StartupValues.h"

bool SelfUpdateCheck = true;
std::string GameFolder;
std::string DataFolder;
LauncherGuardHooks LauncherGuard;

void ResetStartupValues()
{
    SelfUpdateCheck = true;
    GameFolder.clear();
    DataFolder.clear();
    LauncherGuard = LauncherGuardHooks();
}
