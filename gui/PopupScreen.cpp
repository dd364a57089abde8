/*
 * Runs a modal question from one of the popup screen files. The constructor loads the file, claims
 * exclusive input, stops the game timer and wires the buttons; the destructor starts the timer
 * again. Clicks reach OnYes or OnNo through free functions, and both settle the result text before
 * closing with their callback.
 */
#include "gui/PopupScreen.h"

#include "core/Core.h"
#include "core/Singleton.h"

std::array<std::string, 4> PopupScreenFiles = {"", "/gui/confirmscreen.xml", "/gui/infoscreen.xml",
                                               "/gui/inputscreen.xml"};

namespace {

PopupScreen* PopupOf(const GUIComponentPtr& component)
{
    // Null when the component's screen is not a popup; the click is then ignored.
    return dynamic_cast<PopupScreen*>(component->GetScreen());
}

void YesClicked(const GUIComponentPtr& component, int32_t, int32_t)
{
    if (PopupScreen* popup = PopupOf(component)) popup->OnYes();
}

void NoClicked(const GUIComponentPtr& component, int32_t, int32_t)
{
    if (PopupScreen* popup = PopupOf(component)) popup->OnNo();
}

}  // namespace

PopupScreen::PopupScreen(int32_t kind, const std::string& text) : resultText_(text)
{
    // A kind outside the table, such as -1 or 4, falls back to entry 0 instead of indexing past
    // the end.
    const std::string& file = kind >= 0 && kind < static_cast<int32_t>(PopupScreenFiles.size())
                                  ? PopupScreenFiles[static_cast<size_t>(kind)]
                                  : PopupScreenFiles[0];
    // After a failed start the component pointers stay null, which is why the other methods test
    // them.
    if (!Start(file)) return;
    SetMode(kModeExclusive);
    Singleton<Core>::Instance()->GetGameTimer()->SetRunning(false);
    message_ = GetComponent("messagetext");
    editBox_ = GetObjectAs<GUIEditBox>("editbox");
    yesButton_ = GetComponent("yesbutton");
    noButton_ = GetComponent("nobutton");
    if (!text.empty() && editBox_) {
        editBox_->SetText(text);
        editBox_->SetVisible(true);
        SetFocus(editBox_.get());
    }
    if (yesButton_) yesButton_->SetEventCallback(kEventClick, &YesClicked);
    if (noButton_) noButton_->SetEventCallback(kEventClick, &NoClicked);
}

PopupScreen::~PopupScreen()
{
    Singleton<Core>::Instance()->GetGameTimer()->SetRunning(true);
}

void PopupScreen::SetMessage(const std::string& text, int32_t fontIndex, int32_t shadowType)
{
    if (!message_) return;
    TextStyle& style = message_->GetTextStyle();
    style.font = fontIndex;
    style.shadowType = shadowType;
    style.shadowColor = 0xFF000000u;
    message_->SetCaption(text);
}

void PopupScreen::OnYes()
{
    // Cleared first, so that without a visible edit box the result is empty rather than the text
    // given to the constructor.
    resultText_.clear();
    if (editBox_ && editBox_->IsVisible()) editBox_->GetText(resultText_, false, false);
    Close(yesCallback);
}

void PopupScreen::OnNo()
{
    resultText_.clear();
    Close(noCallback);
}
