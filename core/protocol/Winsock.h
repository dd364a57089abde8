#pragma once
// The socket library is started once for the whole process and stopped when
// its last user goes. Only the main thread starts and stops it.

// Starts the library when nobody holds it yet; false (the count unchanged)
// when starting fails.
bool WinsockStartup();
// Drops one hold; the last one stops the library.
void WinsockShutdown();
