#include "launcher/MainScreen.h"

#include "core/BaseFile.h"
#include "core/Constants.h"

MainScreen::MainScreen() : tracking_(Constants::kGameTitle, Constants::kServerBase)
{
    Start(DataRoot + "/gui/screen-main.xml");
}

MainScreen::~MainScreen() = default;

void MainScreen::Update() { GUIScreen::Update(); }
