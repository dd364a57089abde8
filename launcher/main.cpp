/*
 * Runs LauncherMain and returns its result as the exit code.
 */
#include "launcher/LauncherMain.h"

int main() { return LauncherMain(); }
