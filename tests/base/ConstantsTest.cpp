/*
 * Pins server addresses and constant tables to literal values, so that a changed constant shows up
 * as a failed test. One parameterised test rebuilds each listed address from the build's server
 * base and a path written out here, while plain tests compare constants with one another and with
 * fixed table entries. A changed path therefore has to be edited here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <ostream>

#include "BuildSettings.h"
#include "core/Constants.h"
#include "core/ServerEndpoints.h"

namespace {

struct EndpointCase {
    const char* url;
    const char* path;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case prints as raw bytes.
void PrintTo(const EndpointCase& c, std::ostream* out) { *out << c.path; }

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointTest, IsTheServerBaseFollowedByItsPath)
{
    // Wrapping in std::string compares characters; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(std::string(GetParam().url), std::string(BuildSettings::kServerBase) + GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, EndpointTest,
    ::testing::Values(EndpointCase{ServerEndpoints::kAgentUpdateFolder, "/static/build/agent/"},
                      EndpointCase{ServerEndpoints::kAgentFileList, "/static/build/agent/files"},
                      EndpointCase{ServerEndpoints::kLauncherTorrent, "/static/build/agv2launcher.torrent"},
                      EndpointCase{ServerEndpoints::kGameFilesTorrent, "/static/build/agv2windows.torrent"},
                      EndpointCase{ServerEndpoints::kGameDataTorrent, "/static/build/agv2data.torrent"},
                      EndpointCase{ServerEndpoints::kBuildSuccessMarker, "/static/build/agv2.success"},
                      EndpointCase{ServerEndpoints::kNewsFeed, "/news/xml/"},
                      EndpointCase{ServerEndpoints::kCrashReport, "/bugs/crash/"},
                      EndpointCase{ServerEndpoints::kTracking, "/visit/track-brief/"}));

TEST(Constants, AgentFileListIsTheListNameBelowTheUpdateFolder)
{
    EXPECT_EQ(std::string(ServerEndpoints::kAgentFileList),
              std::string(ServerEndpoints::kAgentUpdateFolder) + Constants::kAgentFileListName);
    EXPECT_EQ(std::string(Constants::kServerBase) + Constants::kNewsFeedPath, ServerEndpoints::kNewsFeed);
}

TEST(Constants, TablesByNumber)
{
    EXPECT_STREQ(Constants::kProductCodes[0], "<NONE>");
    EXPECT_STREQ(Constants::kProductCodes[3], "");
    EXPECT_STREQ(Constants::kServerKinds[4], "GameLauncher");
    EXPECT_STREQ(Constants::kAgentRegistryKey, "Software\\Quarvel\\Update");
}

}  // namespace
