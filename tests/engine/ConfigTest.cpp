// "config.xml": the exact text written, reading it back, and the defaults for
// missing, empty, broken and foreign files.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "BuildSettings.h"
#include "EngineTestSupport.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/Config.h"
#include "core/BaseFile.h"
#include "platform/Paths.h"

using namespace enginetest;

namespace {

// Drives Config through its lifetime: constructing one loads config.xml, and destroying it saves
// the file again. The fixture points the storagePath of the Core singleton at a scratch folder, so
// that path must be set before a Config is built. Tests put text on disk with WriteFile or let a
// Config save there, then look at the loaded fields, the captured log or the bytes that ReadFile
// returns. Inner blocks around a Config force its save before the next step reads the file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that could not be opened yields no characters, so the result is an empty string:
    // callers cannot tell a missing file from an empty one.
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes on return, so the text is on disk before the
// caller builds a Config. A failed open goes unreported here.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The storage path is in the Windows form and must end in a backslash, since the file name
        // is appended directly; path_ names the same file natively for the helpers.
        Singleton<Core>::Instance()->storagePath = platform::FromNative(folder_.Path()) + "\\";
        path_ = folder_.Path() + "/config.xml";
    }
    // The singleton outlives the fixture, so a path left here would send a later test's Config to
    // this test's folder.
    void TearDown() override { Singleton<Core>::Instance()->storagePath.clear(); }

    ScratchFolder folder_;
    std::string path_;
};

// The checks are non-fatal, so one run reports every field that differs, each with the context
// that tells which case failed.
void ExpectDefaults(const Config& c, const std::string& context)
{
    EXPECT_TRUE(c.fullscreen) << context;
    EXPECT_EQ(1024, c.windowWidth) << context;
    EXPECT_EQ(768, c.windowHeight) << context;
    EXPECT_FALSE(c.systemCursor) << context;
    EXPECT_FALSE(c.languageDetected) << context;
    EXPECT_FALSE(c.resolutionDetected) << context;
    EXPECT_FALSE(c.debugInfo) << context;
    EXPECT_EQ("English", c.language) << context;
    EXPECT_EQ("", c.theme) << context;
    EXPECT_EQ(100, c.maxFps) << context;
    EXPECT_FLOAT_EQ(0.4f, c.soundVolume) << context;
    EXPECT_FLOAT_EQ(0.4f, c.musicVolume) << context;
    EXPECT_EQ(BuildSettings::kHomeLink, c.homeLink) << context;
}

}  // namespace

TEST_F(ConfigTest, DefaultsAreWrittenInTheFileFormat)
{
    {
        // Declared before the Config, so it is destroyed after it and still captures during the
        // save at the end of the block.
        LogCapture log;
        Config config;
        EXPECT_EQ(1, log.Count("Loading config from " + platform::FromNative(folder_.Path()) + "\\config.xml..."));
        EXPECT_EQ(1, log.Count("Configuration file is not found: default settings used"));
        ExpectDefaults(config, "missing file");
    }
    // An empty theme is still written as an element, booleans become 1 or 0, and volumes get six
    // decimals. The link is joined in unescaped, so the comparison holds only while kHomeLink has
    // no character that the writer escapes, such as &.
    const std::string expected = std::string("<config>\n") +
                                 "\t\t<language>English</language>\n"
                                 "\t\t<theme></theme>\n"
                                 "\t\t<soundvolume>0.400000</soundvolume>\n"
                                 "\t\t<musicvolume>0.400000</musicvolume>\n"
                                 "\t\t<maxfps>100</maxfps>\n"
                                 "\t\t<fullscreen>1</fullscreen>\n"
                                 "\t\t<windowwidth>1024</windowwidth>\n"
                                 "\t\t<windowheight>768</windowheight>\n"
                                 "\t\t<systemcursor>0</systemcursor>\n"
                                 "\t\t<languagedetected>0</languagedetected>\n"
                                 "\t\t<resolutiondetected>0</resolutiondetected>\n"
                                 "\t\t<debuginfo>0</debuginfo>\n"
                                 "\t\t<homelink>" +
                                 BuildSettings::kHomeLink + "</homelink>\n </config>\n";
    EXPECT_EQ(expected, ReadFile(path_));
}

// Every field is given a value other than its default, so a field that was not saved or not read
// back shows up as its default.
TEST_F(ConfigTest, ChangedSettingsRoundTrip)
{
    {
        Config config;
        config.fullscreen = false;
        config.windowWidth = 945;
        config.windowHeight = 500;
        config.systemCursor = true;
        config.languageDetected = true;
        config.resolutionDetected = true;
        config.debugInfo = true;
        config.language = "Russian";
        config.theme = "default";
        config.maxFps = 60;
        config.soundVolume = 0.25f;
        config.musicVolume = 1.0f;
        config.homeLink = "http://example.test/?a=1&b=2";
    }
    const std::string text = ReadFile(path_);
    // The ampersand must be escaped in the file and come back as a plain & in the second Config.
    EXPECT_NE(std::string::npos, text.find("\t\t<homelink>http://example.test/?a=1&amp;b=2</homelink>\n"));
    EXPECT_NE(std::string::npos, text.find("\t\t<soundvolume>0.250000</soundvolume>\n"));
    EXPECT_NE(std::string::npos, text.find("\t\t<musicvolume>1.000000</musicvolume>\n"));

    LogCapture log;
    Config again;
    EXPECT_EQ(1, log.Count("Loading config done."));
    EXPECT_FALSE(again.fullscreen);
    EXPECT_EQ(945, again.windowWidth);
    EXPECT_EQ(500, again.windowHeight);
    EXPECT_TRUE(again.systemCursor);
    EXPECT_TRUE(again.languageDetected);
    EXPECT_TRUE(again.resolutionDetected);
    EXPECT_TRUE(again.debugInfo);
    EXPECT_EQ("Russian", again.language);
    EXPECT_EQ("default", again.theme);
    EXPECT_EQ(60, again.maxFps);
    EXPECT_FLOAT_EQ(0.25f, again.soundVolume);
    EXPECT_FLOAT_EQ(1.0f, again.musicVolume);
    EXPECT_EQ("http://example.test/?a=1&b=2", again.homeLink);
}

// Each text holds maxfps 30 or nothing, so finding 100 proves that no value was taken from a
// rejected document. A document that lacks its closing tag gets the same message as an empty file,
// and the root's name is compared case-sensitively.
TEST_F(ConfigTest, FilesThatGiveTheDefaults)
{
    struct Case {
        const char* name;
        std::string text;
        const char* line;
    };
    const Case cases[] = {
        {"empty file", "", "Configuration file is empty: default settings used"},
        {"broken document", "<config><maxfps>30</maxfps>", "Configuration file is empty: default settings used"},
        {"other root", "<settings><maxfps>30</maxfps></settings>",
         "Configuration file is corrupt: root tag must be <config>"},
        {"root in other case", "<Config><maxfps>30</maxfps></Config>",
         "Configuration file is corrupt: root tag must be <config>"},
    };
    for (const Case& c : cases) {
        WriteFile(path_, c.text);
        {
            LogCapture log;
            Config config;
            EXPECT_EQ(1, log.Count(c.line)) << c.name;
            EXPECT_EQ(0, log.Count("Loading config done.")) << c.name;
            ExpectDefaults(config, c.name);
        }
        // The next exit overwrites the file with a valid document.
        LogCapture log;
        // Loads what the destructor above saved: the rejected text is gone by now, so this load
        // must succeed.
        Config reread;
        EXPECT_EQ(1, log.Count("Loading config done.")) << c.name;
    }
}

// Each body is wrapped in a config root and loaded on its own. Numbers are read as far as they
// parse: "800px" gives 800, while "fast" gives 0 and not the default 100.
TEST_F(ConfigTest, ValuesAreReadAsTheirTypes)
{
    struct Case {
        const char* name;
        std::string body;
        std::function<void(const Config&)> check;
    };
    const std::vector<Case> cases = {
        {"later element wins", "<maxfps>30</maxfps><maxfps>60</maxfps>",
         [](const Config& c) { EXPECT_EQ(60, c.maxFps); }},
        {"bool Yes is true", "<fullscreen>Yes</fullscreen><systemcursor>ON</systemcursor>",
         [](const Config& c) {
             // True is also the default here; the systemCursor check, whose default is false, is
             // the one that shows a word being read as true.
             EXPECT_TRUE(c.fullscreen);
             EXPECT_TRUE(c.systemCursor);
         }},
        {"bool 2 is false", "<fullscreen>2</fullscreen><debuginfo>TRUE</debuginfo>",
         [](const Config& c) {
             // The default is true, so false shows that "2" was read and not ignored.
             EXPECT_FALSE(c.fullscreen);
             EXPECT_TRUE(c.debugInfo);
         }},
        {"broken numbers degrade", "<maxfps>fast</maxfps><windowwidth>800px</windowwidth><soundvolume>x</soundvolume>",
         [](const Config& c) {
             EXPECT_EQ(0, c.maxFps);
             EXPECT_EQ(800, c.windowWidth);
             EXPECT_FLOAT_EQ(0.0f, c.soundVolume);
         }},
        {"no range limits", "<windowheight>-5</windowheight><musicvolume>7.5</musicvolume>",
         [](const Config& c) {
             EXPECT_EQ(-5, c.windowHeight);
             EXPECT_FLOAT_EQ(7.5f, c.musicVolume);
         }},
        {"absent fields keep defaults", "<theme>dark</theme>",
         [](const Config& c) {
             EXPECT_EQ("dark", c.theme);
             EXPECT_EQ(100, c.maxFps);
             EXPECT_EQ("English", c.language);
         }},
    };
    for (const Case& c : cases) {
        WriteFile(path_, "<config>" + c.body + "</config>");
        // Saves over the case's text when the iteration ends; the next WriteFile replaces that
        // again, so cases do not affect each other.
        Config config;
        SCOPED_TRACE(c.name);
        c.check(config);
    }
}

TEST_F(ConfigTest, UnknownElementsAreReportedAndSkipped)
{
    WriteFile(path_, "<config>\n\t<foo>1</foo>\n\t<maxfps>75</maxfps>\n</config>\n");
    LogCapture log;
    Config config;
    EXPECT_EQ(1, log.Count("Unknown tag in config: <foo>"));
    // The element after the unknown one is still read: 75, not the default 100.
    EXPECT_EQ(75, config.maxFps);
}

// Without a storage folder the file is the bare name in the working folder.
TEST_F(ConfigTest, WithoutStorageFolderUsesTheWorkingFolder)
{
    Singleton<Core>::Instance()->storagePath.clear();
    EXPECT_EQ("config.xml", Config::GetPath());
    {
        Config config;
        config.maxFps = 42;
    }
    // Looks in the scratch folder, so this passes only while that folder is the process's working
    // folder.
    EXPECT_NE(std::string::npos, ReadFile(folder_.Path() + "/config.xml").find("<maxfps>42</maxfps>"));
}

// A storage folder that cannot take the file: the write is reported, nothing crashes.
TEST_F(ConfigTest, UnwritableFolderLogsAndWritesNothing)
{
    // A regular file stands where a folder is needed, so opening config.xml below it fails
    // whatever the user's permissions.
    const std::string blocked = folder_.Path() + "/blocked";
    WriteFile(blocked, "a regular file where the folder should be");
    Singleton<Core>::Instance()->storagePath = platform::FromNative(blocked) + "\\";
    LogCapture log;
    {
        Config config;
    }
    // A lower bound, because the log also covers the load; the next test pins down the save's
    // exact lines.
    EXPECT_GE(log.Errors().size(), 2u) << "the failed open and the write to a closed file";
    EXPECT_EQ("a regular file where the folder should be", ReadFile(blocked));
}

// Saving where the file cannot be made logs the failed open and the write to a
// file that is not open, and nothing else: no close of what never opened.
TEST_F(ConfigTest, FailedSaveLogsTheOpenAndTheWriteOnly)
{
    const std::string blocked = folder_.Path() + "/blocked";
    WriteFile(blocked, "a regular file where the folder should be");
    Singleton<Core>::Instance()->storagePath = platform::FromNative(blocked) + "\\";
    // Built before any capture starts, which keeps the load's lines out of the comparison, and
    // held by pointer so that its destruction can be timed below.
    auto config = std::make_unique<Config>();
    const std::string path = "\"" + NormalizePath(platform::FromNative(blocked) + "\\config.xml") + "\"";
    const std::vector<std::string> expected = {
        "Unable to open file " + path + " ",
        "{WinAPI reports: The system cannot find the path specified.\r\n}",
        "Trying to write to file " + path + " that is not opened.",
    };
    {
        LogCapture log;
        config->Save();
        EXPECT_EQ(expected, log.Texts());
    }
    LogCapture log;
    // Runs the destructor while the second capture is active. It must log the same three lines as
    // Save and then its own name, so the save comes first.
    config.reset();
    std::vector<std::string> atExit = expected;
    atExit.push_back("Config::~Config");
    EXPECT_EQ(atExit, log.Texts()) << "the destructor's save";
}
