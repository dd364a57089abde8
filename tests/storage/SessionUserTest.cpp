/*
 * Checks for which user the program acts: the one who started it, or the one named by a variable
 * when it runs elevated. The answers show in the user's numbers, name and home, and in the owner
 * of files handed over with HandToSessionUser. The last part tests whether a group has members
 * besides a given user, against the real account database; its helpers search that database for
 * suitable groups. The cases count on running as root.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/ElevationContract.h"
#include "platform/GroupMembers.h"
#include "platform/SessionUser.h"
#include "tests/storage/TestFolders.h"
#include "tests/support/RowNames.h"
#include "tests/support/TempDir.h"

using testing_support::ScopedEnv;

namespace {

// Without a value the variable is unset, which is a different case from a variable that is set but
// holds no number.
struct ElevatedCase {
    std::optional<std::string> variable;
    uid_t expectedUid;
    bool elevated;
};

void PrintTo(const ElevatedCase& c, std::ostream* os)
{
    *os << (c.variable ? "Set_" + qvtest::NameFromText(*c.variable) : "Unset");
}

class SessionUserVariable : public ::testing::TestWithParam<ElevatedCase> {};

// Tests run as root, which is what an elevated program is.
TEST_P(SessionUserVariable, NamesTheAskingUserOnlyWhenWellFormed)
{
    ASSERT_EQ(::geteuid(), 0u) << "these cases need root";
    const ElevatedCase& c = GetParam();
    ScopedEnv variable(platform::kElevatedForUidVariable, c.variable);
    platform::SessionUserInfo user = platform::GetSessionUser();
    EXPECT_EQ(user.uid, c.expectedUid);
    EXPECT_EQ(user.elevatedForOther, c.elevated);
}

// Only a plain number of another user counts; everything else leaves the program acting as root,
// uid 0. The C number parsers would let " 5" and "-5" through by skipping the blank and wrapping
// the minus. 4294967295 fits 32 bits but equals uid_t(-1), which chown takes as "leave the owner
// alone". 0 is root itself, so there is no other user to act for.
INSTANTIATE_TEST_SUITE_P(Cases, SessionUserVariable,
                         ::testing::Values(ElevatedCase{std::nullopt, 0, false},
                                           ElevatedCase{std::string("65534"), 65534, true},
                                           ElevatedCase{std::string("0"), 0, false},
                                           ElevatedCase{std::string(""), 0, false},
                                           ElevatedCase{std::string("12x"), 0, false},
                                           ElevatedCase{std::string("-5"), 0, false},
                                           ElevatedCase{std::string(" 5"), 0, false},
                                           ElevatedCase{std::string("4294967295"), 0, false}));

TEST(SessionUser, ElevatedUserComesFromTheAccountDatabase)
{
    ScopedEnv variable(platform::kElevatedForUidVariable, std::string("65534"));
    ScopedEnv home("HOME", std::string("/root"));
    platform::SessionUserInfo user = platform::GetSessionUser();
    // The variable carries just the number, so name and group have to be looked up. This expects
    // the usual entry "nobody" with uid and gid 65534.
    EXPECT_EQ(user.name, "nobody");
    EXPECT_EQ(user.gid, 65534u);
    // root's HOME does not belong to the user.
    EXPECT_NE(user.home, "/root");
}

TEST(SessionUser, RealUserKeepsHome)
{
    ScopedEnv variable(platform::kElevatedForUidVariable, std::nullopt);
    ScopedEnv home("HOME", std::string("/some/home"));
    platform::SessionUserInfo user = platform::GetSessionUser();
    EXPECT_EQ(user.uid, ::getuid());
    // With no one else to act for, HOME is the user's own and is taken as it stands.
    EXPECT_EQ(user.home, "/some/home");
}

TEST(SessionUser, HandsCreatedFilesToTheAskingUser)
{
    qvtest::TempDir folder;
    std::string file = folder / "made";
    qvtest::WriteFile(file, "x");
    {
        // Holds for this block only, so the second file is handed over without it.
        ScopedEnv variable(platform::kElevatedForUidVariable, std::string("65534"));
        EXPECT_TRUE(platform::HandToSessionUser(file));
    }
    EXPECT_EQ(testing_support::StatOf(file).st_uid, 65534u);
    // Not elevated for anyone: files stay as they are.
    std::string other = folder / "other";
    qvtest::WriteFile(other, "x");
    // Having nothing to do counts as success, and the file stays root's.
    EXPECT_TRUE(platform::HandToSessionUser(other));
    EXPECT_EQ(testing_support::StatOf(other).st_uid, 0u);
}

// The account database's groups: members by primary group and by listing.
// Read through the system's own calls, to find cases this machine has.
struct AccountOf {
    uid_t uid;
    gid_t gid;
};

// Copies the two numbers out, because getpwnam returns a pointer to storage that later account
// lookups may overwrite.
std::optional<AccountOf> AccountOtherThanRoot()
{
    const passwd* entry = ::getpwnam("nobody");
    if (!entry) return std::nullopt;
    return AccountOf{entry->pw_uid, entry->pw_gid};
}

// Walks the whole account list, since a primary group is recorded with the account and its members
// need not appear in the group's own list.
bool SomeAccountsPrimaryGroup(gid_t gid)
{
    bool used = false;
    ::setpwent();
    while (const passwd* entry = ::getpwent()) used = used || entry->pw_gid == gid;
    ::endpwent();
    return used;
}

// Counts up from a high number until neither a group entry nor an account's primary group uses it.
gid_t GroupNoOneHas()
{
    gid_t gid = 54390;
    while (::getgrgid(gid) || SomeAccountsPrimaryGroup(gid)) ++gid;
    return gid;
}

// A group that lists an account other than root.
std::optional<gid_t> GroupListingAnotherAccount()
{
    // Keeps the first match: once it is set, the member loops end at once while the walk over the
    // groups runs out.
    std::optional<gid_t> found;
    ::setgrent();
    while (const struct group* entry = ::getgrent())
        for (char** member = entry->gr_mem; member && *member && !found; ++member)
            if (std::string(*member) != "root") found = entry->gr_gid;
    ::endgrent();
    return found;
}

TEST(GroupMembers, AGroupIsPrivateOnlyWithoutAnotherAccountInIt)
{
    // Asks for the default implementation directly, so the system's real accounts are read.
    platform::GroupMembers& groups = platform::Seam<platform::GroupMembers>::Default();
    // As this user has no account, every account in the database is someone else to it.
    constexpr uid_t kUser = 54391;  // no account entry
    EXPECT_FALSE(groups.HasOtherMember(GroupNoOneHas(), kUser)) << "a group of no one's";
    const std::optional<AccountOf> other = AccountOtherThanRoot();
    ASSERT_TRUE(other) << "this machine has no account \"nobody\"";
    EXPECT_TRUE(groups.HasOtherMember(other->gid, kUser)) << "another account's primary group";
    const std::optional<gid_t> listing = GroupListingAnotherAccount();
    // Not every machine has such a group, so this check is left out where none was found.
    if (listing) {
        EXPECT_TRUE(groups.HasOtherMember(*listing, kUser)) << "a group that lists another account";
    }
}

}  // namespace
