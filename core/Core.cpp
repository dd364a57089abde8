#include "core/Core.h"

#include "core/Log.h"

Core::Core()
{
    LOG_INFO << "Core::Core";
    gameTimer_ = new Timer();
    gameTimer_->SetRunning(false);
    gameTimer_->SetName("*GameTimer");
    taskList_.Add(gameTimer_, 0);
    taskList_.SetShutdownRequestHandler([this] { Shutdown(requestedExitCode_.load(std::memory_order_acquire)); });
    name = "Vexalon Application";
}

Core::~Core()
{
    LOG_INFO << "Core::~Core";
    // A way out that bypasses Shutdown (the window closed, a signal) leaves
    // tasks listed; they are released while the game timer and everything
    // else of the core they may reach still exist.
    taskList_.Clear();
    gameTimer_.reset();
}

void Core::SetActive(bool active)
{
    if (active == active_) return;
    active_ = active;
    lastActiveChange_ = taskList_.GetTimer()->GetNow();
    if (active_) {
        if (onActivate_) onActivate_();
    } else if (onDeactivate_) {
        onDeactivate_();
    }
}

void Core::Shutdown(int32_t code)
{
    if (quitHook_ && !quitHook_()) return;
    exitCode = code;
    taskList_.KillAll();
    LOG_INFO << "* Core shutdown";
}

void Core::RequestShutdown(int32_t code)
{
    requestedExitCode_.store(code, std::memory_order_release);
    taskList_.PostShutdownRequest();
}
