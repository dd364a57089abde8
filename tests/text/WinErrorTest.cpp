/*
 * Pins the translation of errno values into Windows error numbers, the message text for such a
 * number, and the log value that wraps both. File and socket errors go through separate functions,
 * so each has its own table. The numbers and texts are compared literally, so a change in wording
 * or in the closing line break fails here.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "core/Win32Error.h"
#include "platform/WinError.h"

namespace {

TEST(WinError, MapsErrnoToTheNumbersTheProgramsBranchOn)
{
    struct Case {
        int err;
        uint32_t code;
    };
    // Several errno values may share one number: EACCES, EPERM and EISDIR all become 5, so the way
    // back to errno is not unique.
    const Case cases[] = {
        {0, 0},          {ENOENT, 2},    {ENOTDIR, 3},   {EACCES, 5},      {EPERM, 5},      {EISDIR, 5},
        {EBADF, 6},      {ENOMEM, 8},    {EXDEV, 17},    {EROFS, 19},      {ETXTBSY, 32},   {EBUSY, 32},
        {EEXIST, 183},   {EINVAL, 87},   {ENOSPC, 112},  {EDQUOT, 112},    {ENAMETOOLONG, 206},
        {ENOTEMPTY, 145}, {ECANCELED, 1223}, {ENOEXEC, 193}, {EMFILE, 4}, {ENXIO, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::WinErrorFromErrno(c.err), c.code) << c.err;
}

TEST(WinError, MapsSocketErrnoToWinsockNumbers)
{
    struct Case {
        int err;
        uint32_t code;
    };
    // EINPROGRESS gives the same number as EWOULDBLOCK, so a connect still under way looks like
    // any other call that would block.
    const Case cases[] = {
        {EWOULDBLOCK, 10035}, {EINPROGRESS, 10035}, {ECONNREFUSED, 10061}, {ECONNRESET, 10054},
        {EADDRINUSE, 10048}, {ETIMEDOUT, 10060},    {ENOTCONN, 10057},     {EPIPE, 10054},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::WinSockErrorFromErrno(c.err), c.code) << c.err;
}

TEST(WinError, TextsAreTheSystemsWithTheirLineBreak)
{
    struct Case {
        uint32_t code;
        const char* text;
    };
    // A code without a known text, such as 123456, gives an empty string and not a placeholder.
    const Case cases[] = {
        {0, "The operation completed successfully.\r\n"},
        {2, "The system cannot find the file specified.\r\n"},
        {3, "The system cannot find the path specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {32, "The process cannot access the file because it is being used by another process.\r\n"},
        {80, "The file exists.\r\n"},
        {87, "The parameter is incorrect.\r\n"},
        {112, "There is not enough space on the disk.\r\n"},
        {183, "Cannot create a file when that file already exists.\r\n"},
        {1223, "The operation was canceled by the user.\r\n"},
        {10061, "No connection could be made because the target machine actively refused it.\r\n"},
        {123456, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::WinErrorText(c.code), c.text) << c.code;
}

TEST(Win32Error, IsAnErrorLevelValueWithTheSystemText)
{
    Win32Error found(2);
    EXPECT_EQ(found.GetLevel(), LOG_LEVEL_ERROR);
    EXPECT_EQ(found.GetCode(), 2u);
    EXPECT_EQ(found.GetMessage(), "WinAPI reports: The system cannot find the file specified.\r\n");
    // With no text for the code, the prefix stands alone, without a line break.
    EXPECT_EQ(Win32Error(99999).GetMessage(), "WinAPI reports: ");
}

}  // namespace
