#pragma once
// A modal screen with a message, a yes button, optionally a no button and an
// edit box; it reports the choice through one of two callbacks once it has
// closed. While a popup exists the game timer stands still.
#include <array>
#include <cstdint>
#include <string>

#include "gui/GUIEditBox.h"
#include "gui/GUIScreen.h"

// The screen file of each popup kind: 1 confirmation, 2 information, 3 input.
extern std::array<std::string, 4> PopupScreenFiles;

class PopupScreen : public GUIScreen {
public:
    enum Kind : int32_t { kNone = 0, kConfirm = 1, kInfo = 2, kInput = 3 };

    PopupScreen(int32_t kind, const std::string& text);
    ~PopupScreen() override;

    void SetMessage(const std::string& text, int32_t fontIndex, int32_t shadowType);
    void OnYes();
    void OnNo();

    const std::string& GetResultText() const { return resultText_; }
    const GUIComponentPtr& GetMessageComponent() const { return message_; }
    const GUIComponentPtr& GetYesButton() const { return yesButton_; }
    const GUIComponentPtr& GetNoButton() const { return noButton_; }
    const GUIEditBoxPtr& GetEditBox() const { return editBox_; }

    // Called after the popup closed through its button.
    GUIScreenCallback yesCallback = nullptr;
    GUIScreenCallback noCallback = nullptr;

private:
    std::string resultText_;
    // The input popup's field; the yes path takes its text.
    GUIEditBoxPtr editBox_;
    GUIComponentPtr message_;
    GUIComponentPtr yesButton_;
    GUIComponentPtr noButton_;
};
