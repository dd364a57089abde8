/*
 * Checks what a message box answers when nobody is there to click it, and that the boxes can be
 * swapped out. The table asks for the answer by box type alone. The other two tests go through
 * MessageBoxA: once with the default boxes, whose report is caught by a fake debug output, and
 * once with fake boxes that record what was shown and give a set answer. Each fake is declared
 * before its seam, so it outlives the seam that refers to it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "tests/support/FakeDebugOutput.h"
#include "tests/support/FakeMessageBoxes.h"
#include "tests/support/RowNames.h"

namespace {

struct AnswerCase {
    uint32_t type;
    int answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << qvtest::NameOf("type", c.type, "answer", c.answer); }

class UnattendedAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(UnattendedAnswers, NoticeIsAcknowledgedAndQuestionDeclined)
{
    // Icon and modality flags must not change the answer: MB_YESNO with an icon and MB_SYSTEMMODAL
    // is still declined with IDNO. Where both No and Cancel are offered, No is expected.
    EXPECT_EQ(platform::UnattendedAnswer(GetParam().type), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedAnswers,
    ::testing::Values(AnswerCase{platform::MB_OK, platform::IDOK},
                      AnswerCase{platform::MB_OK | platform::MB_ICONERROR, platform::IDOK},
                      AnswerCase{platform::MB_YESNO | platform::MB_ICONERROR | platform::MB_SYSTEMMODAL, platform::IDNO},
                      AnswerCase{platform::MB_YESNOCANCEL, platform::IDNO},
                      AnswerCase{platform::MB_OKCANCEL, platform::IDCANCEL},
                      AnswerCase{platform::MB_RETRYCANCEL, platform::IDCANCEL},
                      AnswerCase{platform::MB_ABORTRETRYIGNORE, platform::IDABORT}));

TEST(MessageBox, DefaultWritesTheBoxAndItsAnswer)
{
    qvtest::FakeDebugOutput output;
    platform::ScopedSeam<platform::DebugOutput> seam(output);
    int answer = platform::MessageBoxA(nullptr, "Do you want to send it now?", "Error",
                                       platform::MB_YESNO | platform::MB_ICONERROR);
    EXPECT_EQ(answer, platform::IDNO);
    // Stops the test here if nothing was written, because the checks below index the first line.
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_NE(output.lines[0].find("\"Error\""), std::string::npos);
    EXPECT_NE(output.lines[0].find("Do you want to send it now?"), std::string::npos);
    EXPECT_NE(output.lines[0].find("answered No"), std::string::npos);
}

TEST(MessageBox, ReplacedBoxesAnswerInstead)
{
    qvtest::FakeMessageBoxes boxes(platform::IDYES);
    platform::ScopedSeam<platform::MessageBoxes> seam(boxes);
    EXPECT_EQ(platform::MessageBoxA(nullptr, "text", "caption", platform::MB_YESNO), platform::IDYES);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "caption");
    EXPECT_EQ(boxes.shown[0].text, "text");
}

}  // namespace
