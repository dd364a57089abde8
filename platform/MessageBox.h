#pragma once
// Message boxes behind a replaceable interface. The launcher puts its window's
// message box in place; without one, a box is written to the debugger channel
// (standard error) and answered at once: OK to a notice and the cautious answer
// to a question (No, Cancel or Abort), so nothing that needs a person's yes
// (sending a crash report) happens unasked.
#include <cstdint>
#include <string>

#include "platform/Seam.h"

namespace platform {

// Buttons.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons and modality.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and returns the button chosen (IDOK ... IDNO).
    virtual int Show(const std::string& text, const std::string& caption, uint32_t type) = 0;
};

template <>
MessageBoxes& Seam<MessageBoxes>::Default();

// The answer a box gets when nobody is there to answer it.
int UnattendedAnswer(uint32_t type);

// Owner windows are not modelled: every box is a top-level one.
inline int MessageBoxA(void* /*owner*/, const std::string& text, const std::string& caption, uint32_t type)
{
    return Seam<MessageBoxes>::Get().Show(text, caption, type);
}

}  // namespace platform
