/*
 * Answers message boxes when no person can: the default box picks an answer from the button set
 * alone, writes caption, text and answer to the debug output, and returns without waiting.
 */
#include "platform/MessageBox.h"

#include "platform/DebugOutput.h"

namespace platform {
namespace {

const char* AnswerName(int answer)
{
    switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
    }
}

class UnattendedMessageBoxes : public MessageBoxes {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t type) override
    {
        int answer = UnattendedAnswer(type);
        OutputDebugText("Message box \"" + caption + "\": " + text + " [answered " + AnswerName(answer) + "]\n");
        return answer;
    }
};

}  // namespace

int UnattendedAnswer(uint32_t type)
{
    // The mask drops the icon and modality bits: 0x34, MB_YESNO with a warning icon, leaves 0x4
    // and gives IDNO. MB_OK and values not listed give IDOK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

template <>
MessageBoxes& Seam<MessageBoxes>::Default()
{
    // Never destroyed: a crash or a log line at exit may still need it.
    static UnattendedMessageBoxes* boxes = new UnattendedMessageBoxes();
    return *boxes;
}

}  // namespace platform
