/*
 * Gathers descriptive facts about the machine from system files, uname, the host name and the
 * environment. Two small parsers turn the text files into key/value maps, and the methods of
 * LinuxSystemFacts pick their fields out of those. Nothing is cached, so each call reads its
 * sources again. A missing source leaves strings empty or numbers 0, while Os and Memory also
 * report it through their result.
 */
#include "platform/SystemFacts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace platform {
namespace {

std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// "KEY=value" or KEY="value" lines of an os-release file.
std::map<std::string, std::string> ReadOsRelease()
{
    std::map<std::string, std::string> values;
    std::ifstream in("/etc/os-release");
    if (!in) in.open("/usr/lib/os-release");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        std::string value = Trim(line.substr(eq + 1));
        // Only a matching pair of quotes is removed: "Debian" in quotes loses both, while a lone
        // quote stays because the size must be at least 2.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        values[Trim(line.substr(0, eq))] = value;
    }
    return values;
}

// "key : value" lines of /proc/cpuinfo or "Key: value kB" lines of /proc/meminfo,
// the first block only.
std::map<std::string, std::string> ReadColonFile(const char* path)
{
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (Trim(line).empty()) {
            // Blank lines before the first entry are skipped; the first one after it ends the
            // reading.
            if (!values.empty()) break;  // the first processor's block is enough
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // emplace keeps the first value of a repeated key, whereas the os-release reader lets the
        // last one win.
        values.emplace(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return values;
}

// Sets found to false on a missing key but never to true, so a caller can pass one flag through
// several lookups and test it once at the end. The number parse stops at the unit: "2048 kB" gives
// 2048 * 1024 = 2097152 bytes.
uint64_t KilobytesOf(const std::map<std::string, std::string>& values, const std::string& key, bool& found)
{
    const auto it = values.find(key);
    if (it == values.end()) {
        found = false;
        return 0;
    }
    return std::strtoull(it->second.c_str(), nullptr, 10) * 1024u;
}

class LinuxSystemFacts : public SystemFacts {
public:
    bool Os(OsFacts& facts) override
    {
        const auto release = ReadOsRelease();
        auto pretty = release.find("PRETTY_NAME");
        if (pretty != release.end()) {
            facts.prettyName = pretty->second;
        } else if (release.count("NAME")) {
            facts.prettyName = release.at("NAME");
            if (release.count("VERSION")) facts.prettyName += " " + release.at("VERSION");
        }
        utsname names{};
        if (uname(&names) == 0) {
            facts.kernelName = names.sysname;
            facts.kernelRelease = names.release;
            facts.machine = names.machine;
        }
        return !facts.prettyName.empty() || !facts.kernelName.empty();
    }

    std::string ComputerName() override
    {
        // One byte less than the buffer is offered, so the last zero always ends the string even
        // if the name was cut.
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0) return std::string();
        return name;
    }

    std::string LocaleName() override
    {
        for (const char* variable : {"LC_ALL", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value && *value) return value;
        }
        return "C";
    }

    ProcessorFacts Processor() override
    {
        ProcessorFacts facts;
        const auto info = ReadColonFile("/proc/cpuinfo");
        auto get = [&info](const char* key) {
            auto it = info.find(key);
            return it == info.end() ? std::string() : it->second;
        };
        facts.vendor = get("vendor_id");
        const std::string family = get("cpu family");
        if (!family.empty()) {
            utsname names{};
            // The prefix follows the machine name of the running kernel: anything but x86_64 gives
            // "x86", and only then does the vendor choose between the two 64-bit names.
            const bool wide = uname(&names) == 0 && std::string(names.machine) == "x86_64";
            const std::string arch = !wide ? "x86" : facts.vendor == "AuthenticAMD" ? "AMD64" : "Intel64";
            facts.identifier = arch + " Family " + family + " Model " + get("model") + " Stepping " + get("stepping");
        } else {
            // Without a "cpu family" line the model name serves instead, and it may be empty too.
            facts.identifier = get("model name");
        }
        const std::string mhz = get("cpu MHz");
        // Adding 0.5 before the cast rounds to the nearest whole number: 2599.998 becomes 2600,
        // not 2599.
        if (!mhz.empty()) facts.mhz = static_cast<uint32_t>(std::strtod(mhz.c_str(), nullptr) + 0.5);
        return facts;
    }

    bool Memory(MemoryFacts& facts) override
    {
        const auto info = ReadColonFile("/proc/meminfo");
        bool found = true;
        facts.totalPhysical = KilobytesOf(info, "MemTotal", found);
        // A flag of its own keeps a missing MemAvailable from failing the whole call; only when
        // MemFree is missing as well does found turn false.
        bool haveAvailable = true;
        facts.availablePhysical = KilobytesOf(info, "MemAvailable", haveAvailable);
        if (!haveAvailable) facts.availablePhysical = KilobytesOf(info, "MemFree", found);
        facts.totalVirtual = KilobytesOf(info, "CommitLimit", found);
        const uint64_t committed = KilobytesOf(info, "Committed_AS", found);
        // The committed amount can exceed the limit when the kernel overcommits, and the unsigned
        // difference would then wrap to a huge number, so it is held at 0.
        facts.availableVirtual = committed < facts.totalVirtual ? facts.totalVirtual - committed : 0;
        // One missing figure clears them all, so a caller never sees a half-filled result.
        if (!found) facts = MemoryFacts();
        return found;
    }
};

}  // namespace

template <>
SystemFacts& Seam<SystemFacts>::Default()
{
    // Never destroyed: the log writes its closing lines at exit, after function
    // statics constructed later than it are gone.
    static LinuxSystemFacts* facts = new LinuxSystemFacts();
    return *facts;
}

}  // namespace platform
