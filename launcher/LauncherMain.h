#pragma once
// The launcher's entry routine: keeps the launcher and the game from running
// twice, prepares settings, storage folder and log, makes sure the update agent
// runs, finds the game folder, hands over to a newer launcher version when one
// is complete, then opens the window, the theme, the news posts and the main
// screen and runs the frame loop. Its result is the process exit code.
#include <cstdint>

int32_t LauncherMain();
