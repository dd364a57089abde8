/*
 * Pins the exact lengths of the build's keys and salts and requires a server base that is set and
 * does not end in a slash.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "BuildSettings.h"

TEST(BuildSettings, KeysAndSaltsHaveTheirLengths)
{
    EXPECT_EQ(std::strlen(BuildSettings::kRegistrationKey), 11u);
    EXPECT_EQ(std::strlen(BuildSettings::kGameLaunchKey), 12u);
    EXPECT_EQ(std::strlen(BuildSettings::kTokenSalt), 15u);
    EXPECT_EQ(std::strlen(BuildSettings::kMarkerSalt), 11u);
    const std::string base = BuildSettings::kServerBase;
    // This has to stop the case, since back() on an empty string is undefined.
    ASSERT_FALSE(base.empty());
    EXPECT_NE(base.back(), '/');
}
