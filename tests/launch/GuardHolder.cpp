// Holds the single-instance guard argv[1] with window token argv[2], reports
// readiness by creating the file argv[3] and waits until it is killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/SingleInstanceGuard.h"

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    SingleInstanceGuard guard(argv[1]);
    if (guard.IsAlreadyRunning()) return 3;
    guard.SetWindow(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    std::string tmp = std::string(argv[3]) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fclose(f);
        std::rename(tmp.c_str(), argv[3]);
    }
    for (;;) pause();
}
