/*
 * Runs the Win32-style registry calls against the file store and checks both the returned codes
 * and the files left on disk. Each test gets its own config folder through XDG_CONFIG_HOME, so
 * keys below HKEY_CURRENT_USER start out empty. Tests usually create a key, write through the
 * helpers, close it and open it again, so that the values must come back through a new handle.
 * Keys below HKEY_LOCAL_MACHINE are answered from facts about the system, which the last test
 * replaces with fixed ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "platform/ElevationContract.h"
#include "platform/Registry.h"
#include "platform/RegistryMachineKeys.h"
#include "tests/storage/TestFolders.h"
#include "tests/support/TempDir.h"

using namespace platform;
using testing_support::ScopedEnv;
using qvtest::TempDir;

namespace {

// Every test works on the real default store, below its own config folder.
class RegistryTest : public ::testing::Test {
protected:
    // Declared first because config builds its value from it. Members are destroyed in reverse
    // order, so the folder also outlives the variable that points into it.
    TempDir temp;
    ScopedEnv config{"XDG_CONFIG_HOME", temp / "config"};
    // Unset for every test, so that a value inherited from the shell can't hand the store to
    // another user.
    ScopedEnv elevated{kElevatedForUidVariable, std::nullopt};

    // Opens the key if it exists and creates it otherwise. The check is an EXPECT because ASSERT
    // can't be used in a function that returns a value; after a failure the test goes on with
    // whatever handle was set, null at the start. The caller closes the handle.
    HKEY Create(const std::string& path, uint32_t* disposition = nullptr)
    {
        HKEY key = nullptr;
        uint32_t ignored = 0;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 disposition ? disposition : &ignored),
                  ERROR_SUCCESS);
        return key;
    }
    // Stores the four bytes of the value as they lie in memory, which is what the byte-wise checks
    // in the tests rely on.
    static LSTATUS SetDword(HKEY key, const std::string& name, uint32_t value)
    {
        return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4);
    }
    static LSTATUS SetString(HKEY key, const std::string& name, const std::string& text)
    {
        // REG_SZ carries its terminating zero.
        return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                             static_cast<uint32_t>(text.size() + 1));
    }
    // Asks twice: first without a buffer to learn the size, then with a buffer of just that size.
    // The result is the raw data, so a string keeps its terminating zero: "setup" comes back as 6
    // bytes. Any failure of the first call reads as "<missing>", not only an absent value.
    static std::string Query(HKEY key, const std::string& name, uint32_t* type = nullptr)
    {
        uint32_t size = 0;
        if (RegQueryValueEx(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
        std::string data(size, '\0');
        EXPECT_EQ(RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<uint8_t*>(data.data()), &size),
                  ERROR_SUCCESS);
        return data;
    }
    // The caller spells the key in lower case with forward slashes, since the store's folders
    // carry lower-cased names whatever case the key was created with.
    std::string KeyFolder(const std::string& relative) const
    {
        return temp / ("config/quarvel/registry/HKEY_CURRENT_USER/" + relative);
    }
};

TEST_F(RegistryTest, TypedValuesSurviveAReopen)
{
    HKEY key = Create("Software\\Quarvel\\Update");
    ASSERT_EQ(SetDword(key, "max_connections", 25), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "GameDir", "Z:\\games\\ashgrove"), ERROR_SUCCESS);
    const uint8_t blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueEx(key, "blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Quarvel\\Update", 0, KEY_READ, &again), ERROR_SUCCESS);
    uint32_t type = 0;
    // 25 is 0x19, and the low byte comes first. The length is given because the text would
    // otherwise end at the first zero byte.
    EXPECT_EQ(Query(again, "max_connections", &type), std::string("\x19\0\0\0", 4));
    EXPECT_EQ(type, REG_DWORD);
    // 17 characters and the terminating zero make 18.
    EXPECT_EQ(Query(again, "GameDir", &type), std::string("Z:\\games\\ashgrove\0", 18));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(Query(again, "blob", &type), std::string("\0\1\2\xFF", 4));
    EXPECT_EQ(type, REG_BINARY);
    RegCloseKey(again);

    // Another store on the same folder (another process) sees the same values.
    std::unique_ptr<Registry> other = NewFileRegistry(temp / "config/quarvel/registry");
    HKEY fromOther = nullptr;
    // Key and value names are written in another case than when they were created, so the match
    // without case must hold across stores as well.
    ASSERT_EQ(other->OpenKey(HKEY_CURRENT_USER, "software\\quarvel\\update", KEY_READ, &fromOther), ERROR_SUCCESS);
    uint32_t value = 0, size = 4;
    EXPECT_EQ(other->QueryValue(fromOther, "MAX_CONNECTIONS", nullptr, reinterpret_cast<uint8_t*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 25u);
    other->CloseKey(fromOther);
}

TEST_F(RegistryTest, NamesCompareWithoutCase)
{
    HKEY key = Create("Software\\Quarvel\\Ashgrove 2");
    ASSERT_EQ(SetDword(key, "crash_jpeg", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "CRASH_JPEG", 0), ERROR_SUCCESS);  // replaces, not adds
    RegCloseKey(key);
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\quarvel\\ASHGROVE 2", 0, KEY_READ, &same), ERROR_SUCCESS);
    // Four zero bytes are the second write's 0. Had the first write survived under its own
    // spelling, a 1 could come back instead.
    EXPECT_EQ(Query(same, "Crash_Jpeg"), std::string(4, '\0'));
    RegCloseKey(same);
}

TEST_F(RegistryTest, CreateReportsNewOrExistingKey)
{
    uint32_t disposition = 0;
    RegCloseKey(Create("Software\\Quarvel\\Update", &disposition));
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The same key in another case must count as existing, not as a second key.
    RegCloseKey(Create("software\\QUARVEL\\update", &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST_F(RegistryTest, QueryFollowsTheWin32Rules)
{
    HKEY key = Create("Software\\Quarvel\\Update");
    SetString(key, "InstallerName", "setup");
    // "setup" needs 5 characters and a zero, 6 bytes, so a buffer of 3 is too small. The call must
    // report that and put the needed size, 6, in place of the 3.
    uint32_t size = 3;
    char small[3];
    EXPECT_EQ(RegQueryValueEx(key, "InstallerName", nullptr, nullptr, reinterpret_cast<uint8_t*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueEx(key, "absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // A failed open must not leave something in the handle that looks usable.
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(RegDeleteValue(key, "InstallerName"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "InstallerName"), "<missing>");
    RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesKeepTheirAccessAndDieWhenClosed)
{
    RegCloseKey(Create("Software\\Quarvel\\Update"));
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Quarvel\\Update", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // The access asked for at opening stays with the handle: the same user may write this key, but
    // not through a handle opened with KEY_READ.
    EXPECT_EQ(SetDword(readOnly, "agent_visible", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    // The second close and the write after it must be recognised as using a dead handle, not act
    // on the key it once stood for.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(readOnly, "agent_visible", 1), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, StoreIsTheUsersAloneAndReplacedWhole)
{
    HKEY key = Create("Software\\Quarvel\\Update");
    ASSERT_EQ(SetDword(key, "max_connections", 25), ERROR_SUCCESS);
    std::string values = KeyFolder("software/quarvel/update/.values");
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // alone on the file, and full access for the owner alone on the folders.
    EXPECT_EQ(testing_support::StatOf(values).st_mode & 0777, 0600u);
    EXPECT_EQ(testing_support::StatOf(KeyFolder("software")).st_mode & 0777, 0700u);
    EXPECT_EQ(testing_support::StatOf(temp / "config/quarvel").st_mode & 0777, 0700u);

    // A reader holding the old file keeps reading the old, whole file: the
    // write makes a new file and renames it into place.
    std::string held = temp / "held";
    // A hard link is a second name for the same file. Renaming a new file over the values file
    // leaves the link on the old contents, while writing in place would change what both names
    // show and fail the comparison below.
    ASSERT_EQ(::link(values.c_str(), held.c_str()), 0);
    std::string before = qvtest::ReadFile(held);
    ASSERT_EQ(SetDword(key, "agent_visible", 1), ERROR_SUCCESS);
    EXPECT_EQ(qvtest::ReadFile(held), before);
    EXPECT_NE(qvtest::ReadFile(values), before);
    RegCloseKey(key);

    // No temporary files stay behind.
    for (auto& entry : boost::filesystem::directory_iterator(KeyFolder("software/quarvel/update")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(RegistryTest, WritesFromTwoThreadsLoseNothing)
{
    RegCloseKey(Create("Software\\Quarvel\\Update"));
    // Each thread opens a handle of its own. Both write to the same key, whose values share one
    // file, so a write based on contents read before the other thread's write would drop that
    // value. All 80 values must be there at the end.
    auto writer = [](const std::string& prefix) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Quarvel\\Update", 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(SetDword(key, prefix + std::to_string(i), i), ERROR_SUCCESS);
        RegCloseKey(key);
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    HKEY key = Create("Software\\Quarvel\\Update");
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_NE(Query(key, "a" + std::to_string(i)), "<missing>");
        EXPECT_NE(Query(key, "b" + std::to_string(i)), "<missing>");
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, KeyNamesCannotLeaveTheStore)
{
    // Taken as folder steps, the three ".." would lead from the registry folder to temp/escaped,
    // and from the HKEY_CURRENT_USER folder below it to config/escaped; both are checked. The path
    // also has a slash inside a name and a key named like the store's own values file.
    RegCloseKey(Create("..\\..\\..\\escaped\\a/b\\.values"));
    EXPECT_FALSE(boost::filesystem::exists(temp / "escaped"));
    EXPECT_FALSE(boost::filesystem::exists(temp / "config/escaped"));
    HKEY key = nullptr;
    // Odd names are kept, not refused: the key can be found again, in another case too.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "..\\..\\..\\ESCAPED\\A/B\\.values", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, UnusableStoreFolderFailsTheCreate)
{
    // Root writes anywhere; a file where the store's folder belongs stops it.
    qvtest::WriteFile(temp / "config", "not a folder");
    HKEY key = nullptr;
    uint32_t disposition = 0;
    EXPECT_NE(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quarvel\\Update", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, ElevatedProgramWritesTheAskingUsersStore)
{
    // Overrides the fixture's unset variable for this test. Giving files to uid 65534 takes root
    // rights.
    ScopedEnv elevatedFor(kElevatedForUidVariable, std::string("65534"));
    HKEY key = Create("Software\\Quarvel\\Update");
    ASSERT_EQ(SetDword(key, "max_connections", 25), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(testing_support::StatOf(KeyFolder("software/quarvel/update/.values")).st_uid, 65534u);
    EXPECT_EQ(testing_support::StatOf(KeyFolder("software")).st_uid, 65534u);
}

TEST_F(RegistryTest, MachineKeysAreReadOnlyFacts)
{
    HKEY cpu = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &cpu),
              ERROR_SUCCESS);
    uint32_t type = 0;
    EXPECT_NE(Query(cpu, "VendorIdentifier", &type), "<missing>");
    EXPECT_EQ(type, REG_SZ);
    // The type is checked along with a length of 4, as the speed itself depends on the machine.
    EXPECT_EQ(Query(cpu, "~Mhz", &type).size(), 4u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(SetDword(cpu, "~MHz", 1), ERROR_ACCESS_DENIED);
    RegCloseKey(cpu);
    HKEY denied = nullptr;
    uint32_t disposition = 0;
    // Asks for full access to a new key, so the refusal concerns the machine's part of the
    // registry and not the access of a handle opened earlier.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quarvel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &denied,
                             &disposition),
              ERROR_ACCESS_DENIED);
    HKEY parent = nullptr;
    // A key on the way to the processor key can be opened by itself, without regard to case.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "hardware\\description", 0, KEY_READ, &parent), ERROR_SUCCESS);
    RegCloseKey(parent);
}

// Facts with a known processor, so that the next test can compare exact bytes. The operating
// system and memory queries report failure, as that test reads neither.
class FixedFacts : public SystemFacts {
public:
    bool Os(OsFacts&) override { return false; }
    std::string ComputerName() override { return ""; }
    std::string LocaleName() override { return "C"; }
    ProcessorFacts Processor() override { return {"GenuineIntel", "Intel64 Family 6 Model 85 Stepping 7", 2993}; }
    bool Memory(MemoryFacts&) override { return false; }
};

TEST_F(RegistryTest, ProcessorKeyHoldsTheMachinesFacts)
{
    FixedFacts facts;
    // Must be in place before the key is opened, so that the facts can't be taken from the real
    // machine.
    ScopedSeam<SystemFacts> seam(facts);
    HKEY cpu = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "hardware\\description\\system\\centralprocessor\\0", 0, KEY_READ, &cpu),
              ERROR_SUCCESS);
    // The lengths count the terminating zero: 12 characters and a zero here, 36 and a zero for the
    // identifier.
    EXPECT_EQ(Query(cpu, "VendorIdentifier"), std::string("GenuineIntel\0", 13));
    EXPECT_EQ(Query(cpu, "Identifier"), std::string("Intel64 Family 6 Model 85 Stepping 7\0", 37));
    // 2993 is 0x0BB1, stored low byte first as B1 0B 00 00.
    EXPECT_EQ(Query(cpu, "~MHz"), std::string("\xB1\x0B\0\0", 4));
    RegCloseKey(cpu);
}

}  // namespace
