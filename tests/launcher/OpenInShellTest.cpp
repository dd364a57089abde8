// Opening a post's link: only web addresses reach the desktop's opener, each
// as its one argument.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "launcher/OpenInShell.h"
#include "platform/ShellOpen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// Stands in for the desktop's opener, so the table test starts no program. Each target is kept in
// call order, and the 0 returned reports success.
class RecordingOpener : public platform::ShellOpener {
public:
    uint32_t Open(const std::string& target) override
    {
        opened.push_back(target);
        return 0;
    }
    Strings opened;
};

TEST(OpenInShell, OnlyWebAddresses)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://news.example/1", "http://news.example/1"},
        {"HTTPS://news.example/1?rr=x", "HTTPS://news.example/1?rr=x"},
        {"www.news.example/1", "http://www.news.example/1"},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"http:relative", ""},
        {"-x http://news.example", ""},
        {"", ""},
    };
    for (const auto& [link, opened] : cases) {
        SCOPED_TRACE(link);
        RecordingOpener opener;
        // Declared after opener, so it is destroyed first, at the end of each row.
        platform::ScopedSeam<platform::ShellOpener> seam(opener);
        qvtest::LogCapture log;
        EXPECT_EQ(OpenInShell(link), !opened.empty());
        // Comparing the whole list also catches a second call or an altered address.
        EXPECT_EQ(opener.opened, opened.empty() ? Strings{} : Strings{opened});
        if (opened.empty()) {
            EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING, "OpenInShell: not a web address, not opened: " + link));
        }
    }
}

// The real opener: xdg-open from PATH, the address as one argument however it
// is spelled.
TEST(OpenInShell, DesktopOpenerGetsOneArgument)
{
    qvtest::TempDir bin;
    const std::string record = bin / "opened.txt";
    // The script records its argument count and first argument under a temporary name, then
    // renames it, so the polling loop below can't see a half-written record.
    qvtest::WriteFile(bin / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + record + ".tmp\"\nmv \"" + record + ".tmp\" \"" +
                          record + "\"\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The old PATH stays behind the test's folder because the script still needs mv.
    setenv("PATH", (bin.path() + ":" + oldPath).c_str(), 1);

    const std::string url = "http://news.example/a b;$(touch x)'\"|&?q=1";
    EXPECT_TRUE(OpenInShell(url));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!qvtest::FileExists(record) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Restored before the ASSERT, which leaves the test at once on failure.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(qvtest::FileExists(record));
    EXPECT_EQ(qvtest::ReadFile(record), "1\n" + url + "\n");
    EXPECT_FALSE(qvtest::FileExists(bin / "x"));
}

}  // namespace
