/*
 * Fixes how text becomes numbers and truth values and how numbers and pointers become text, with
 * the stress on input that is malformed or at the edge of its type. The parsers differ on purpose
 * in these tables: the 32-bit and float ones read a leading number and ignore the rest, while the
 * 64-bit one turns down text with a foreign character.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/TextUtils.h"

namespace {

TEST(StrToInt, ReadsLikeAtoi)
{
    struct Case {
        std::string text;
        int32_t value;
    };
    // Values out of range stop at the nearest limit: 99999999999 gives 2147483647. The lowest
    // value is written as -2147483647 - 1 because 2147483648 does not fit an int before the minus
    // applies.
    const Case cases[] = {
        {"42", 42},          {"  -17", -17},     {"+8", 8},          {"12abc", 12},
        {"abc", 0},          {"", 0},            {"3.9", 3},         {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToFloat, ReadsLikeAtof)
{
    EXPECT_FLOAT_EQ(StrToFloat("1.5"), 1.5f);
    EXPECT_FLOAT_EQ(StrToFloat(" -0.25x"), -0.25f);
    EXPECT_FLOAT_EQ(StrToFloat("1e3"), 1000.0f);
    EXPECT_FLOAT_EQ(StrToFloat("junk"), 0.0f);
}

TEST(StrToInt64, AcceptsOnlyDigitsAndMinusSigns)
{
    struct Case {
        std::string text;
        int64_t value;
    };
    // "12a" gives 0 and not 12, since one foreign character spoils the whole text. "1-2" has only
    // permitted characters, so its leading number 1 is read.
    const Case cases[] = {
        {"-12", -12},
        {"12a", 0},
        {"--1", 0},
        {"", 0},
        {"12 ", 0},
        {"+12", 0},
        {"9223372036854775807", 9223372036854775807LL},
        {"4294967296", 4294967296LL},
        {"-", 0},
        {"1-2", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToInt64(c.text), c.value) << c.text;
}

TEST(StrToBool, KnowsFourWordsInAnyCase)
{
    struct Case {
        std::string text;
        bool value;
    };
    // Case is ignored but spaces are not trimmed, and whatever is not one of the four words is
    // false.
    const Case cases[] = {
        {"1", true},  {"on", true},   {"ON", true},   {"yes", true}, {"Yes", true},   {"true", true},
        {"TRUE", true}, {"y", false}, {"2", false},   {"", false},   {"0", false},    {"off", false},
        {" true", false}, {"true ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToBool(c.text), c.value) << "'" << c.text << "'";
}

TEST(ToString, PrintsDecimalNumbersWhole)
{
    EXPECT_EQ(ToString(int32_t{-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(ToString(int32_t{0}), "0");
    EXPECT_EQ(ToString(int64_t{1} << 40), "1099511627776");
    EXPECT_EQ(ToString(int64_t{-9223372036854775807LL - 1}), "-9223372036854775808");
    EXPECT_EQ(ToString(uint64_t{18446744073709551615ULL}), "18446744073709551615");
    EXPECT_EQ(ToString("text"), "text");
    // The cast gives the null a character pointer type; the result is an empty string.
    EXPECT_EQ(ToString(static_cast<const char*>(nullptr)), "");
}

TEST(PointerToString, GivesSixteenUpperCaseHexDigits)
{
    EXPECT_EQ(PointerToString(nullptr), "0000000000000000");
    // Eight significant digits are filled up with zeros on the left to sixteen.
    EXPECT_EQ(PointerToString(reinterpret_cast<const void*>(uintptr_t{0xABCDEF12})), "00000000ABCDEF12");
    EXPECT_EQ(PointerToString(reinterpret_cast<const void*>(uintptr_t{0x7FFF12345678ABCDULL})), "7FFF12345678ABCD");
}

}  // namespace
