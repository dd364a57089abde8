// The fade that opens the main screen, and finding the screen again.
#include "core/Singleton.h"
#include "gui/GUIManager.h"
#include "gui/TransitionScreen.h"
#include "launcher/MainScreen.h"

namespace {

// Run at the fade's midpoint: the main screen replaces whatever was on top.
class SwitchScreen : public TransitionScreen::Action {
public:
    void Run() override { Singleton<GUIManager>::Instance()->AddScreen(ScreenPtr(new MainScreen), 0, true); }
};

}  // namespace

void MainScreen::FadeIn()
{
    IntrusivePtr<TransitionScreen> transition(new TransitionScreen(true));
    transition->SetAction(new SwitchScreen);
    Singleton<GUIManager>::Instance()->AddScreen(transition, 0, true);
}

MainScreenPtr MainScreen::Find()
{
    if (!Singleton<GUIManager>::Exists()) return MainScreenPtr();
    ScreenPtr screen = Singleton<GUIManager>::Instance()->FindScreen("MainScreen");
    return MainScreenPtr(dynamic_cast<MainScreen*>(screen.get()));
}
