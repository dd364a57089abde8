// Started by the launch tests: writes how it was started (pid, working folder,
// where its standard output goes, the user it was elevated for, its arguments)
// to the file named by QV_PROBE_OUT, then, when QV_PROBE_HOLD names a file,
// stays alive until that file exists, or until its folder is gone (the test
// that started it has ended, and the file can never come).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* out = std::getenv("QV_PROBE_OUT");
    if (!out) return 2;
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd)) return 3;
    struct stat so {}, null {};
    bool devnull = fstat(1, &so) == 0 && stat("/dev/null", &null) == 0 && so.st_rdev == null.st_rdev &&
                   S_ISCHR(so.st_mode);
    const char* elevatedFor = std::getenv("QV_ELEVATED_FOR_UID");
    std::string tmp = std::string(out) + ".tmp";
    {
        std::ofstream f(tmp);
        f << "pid=" << getpid() << "\n";
        f << "ppid=" << getppid() << "\n";
        f << "sid=" << getsid(0) << "\n";
        f << "cwd=" << cwd << "\n";
        f << "stdout=" << (devnull ? "null" : "other") << "\n";
        f << "elevated_for=" << (elevatedFor ? elevatedFor : "") << "\n";
        for (int i = 1; i < argc; ++i) f << "arg=" << argv[i] << "\n";
    }
    std::rename(tmp.c_str(), out);
    if (const char* hold = std::getenv("QV_PROBE_HOLD")) {
        const std::string file = hold;
        const size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
        struct stat st {};
        while (stat(file.c_str(), &st) != 0 && stat(folder.c_str(), &st) == 0) usleep(10000);
    }
    return 0;
}
