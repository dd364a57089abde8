// The main screen's progress display: the HTTP queue's fraction while the
// screen waits for the agent, the download's fraction, amounts, speed, time
// left and peers while a torrent downloads, and the no-seed watch.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Core.h"
#include "core/DownloadManager.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "gui/LocaleManager.h"
#include "launcher/FormatConversions.h"
#include "launcher/MainScreen.h"

namespace {

// The highest fraction shown in state 0 in this process; never falls.
float g_stateZeroFraction = -1.0f;

bool IsDownloadingState(int32_t s) { return s == 4 || s == 9 || s == 14; }

std::string Text(const char* key) { return Singleton<LocaleManager>::Instance()->GetString(key); }

// printf-style formatting of a language text, only when its conversions are
// the ones of the arguments (a faulty language file shows no text instead of
// reading what was never passed).
template <class... Args>
std::string Format(const std::string& format, const char* kinds, Args... args)
{
    if (FormatConversions(format) != kinds) {
        LOG_WARNING << "MainScreen: the text \"" << format << "\" does not take the arguments " << kinds;
        return std::string();
    }
    const int size = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(&out[0], out.size(), format.c_str(), args...);
    out.resize(static_cast<size_t>(size));
    return out;
}

}  // namespace

void MainScreen::ResetStateZeroFraction() { g_stateZeroFraction = -1.0f; }

float MainScreen::StateZeroFraction()
{
    int count = 0, received = 0, expected = 0;
    Singleton<DownloadManager>::Instance()->GetTotals(count, received, expected);
    const float f = expected > 0 ? static_cast<float>(received) / static_cast<float>(expected)
                                 : kNothingExpectedFraction;
    g_stateZeroFraction = std::max(g_stateZeroFraction, f);
    return g_stateZeroFraction;
}

bool MainScreen::WatchNoSeeds(int64_t now)
{
    // A line whenever the download gains or loses its seeds, so that a no-seed
    // error can be read against what the launcher was told before it.
    const int32_t seeded = lastStatus_.num_seeds != 0 ? 1 : 0;
    if (seeded != seedsLogged_) {
        seedsLogged_ = seeded;
        if (seeded) LOG_INFO << "MainScreen: the download has seeds: " << lastStatus_.num_seeds;
        else LOG_INFO << "MainScreen: the download has no seed";
    }
    if (lastStatus_.num_seeds != 0) {
        noSeedSince_ = 0;
        return false;
    }
    if (noSeedSince_ == 0) {
        noSeedSince_ = now;
        return false;
    }
    if (now - noSeedSince_ <= kNoSeedTimeoutMs) return false;
    lastStatus_.error_message = Text("msg_no_seed_error");
    ownErrorText_ = true;
    SetState(ErrorStateOf(state_));
    return true;
}

std::string MainScreen::DownloadText(int64_t now)
{
    if (lastStatus_.bytes_total <= 0 || lastStatus_.bytes_done <= 0) return std::string();
    const int64_t remaining = lastStatus_.bytes_total - lastStatus_.bytes_done;
    const double f = downloadBaseline_ != 0
                         ? 1.0 - static_cast<double>(remaining) / static_cast<double>(downloadBaseline_)
                         : 0.0;
    bestFraction_ = std::max(bestFraction_, static_cast<float>(f));
    if (downloadBaseline_ != 0) bestDownloaded_ = std::max(bestDownloaded_, downloadBaseline_ - remaining);
    const int64_t downloaded = bestDownloaded_;
    const int64_t elapsed = now - downloadStart_;
    const double speed = elapsed > 1 ? static_cast<double>(downloaded) / (static_cast<double>(elapsed) / 1000.0) : 0.0;
    int hours = 0, minutes = 0, seconds = 0;
    if (speed > 1.0) {
        const int64_t left = static_cast<int64_t>(static_cast<double>(downloadBaseline_ - downloaded) / speed);
        hours = static_cast<int>(left / 3600);
        minutes = static_cast<int>(left / 60 % 60);
        seconds = static_cast<int>(left % 60);
    }
    return Format(Text("msg_download_progress"), "iifiii", static_cast<int>(downloaded / 1024),
                  static_cast<int>(downloadBaseline_ / 1024), speed / 1024.0, hours, minutes, seconds) +
           Format(Text("msg_download_peers"), "ii", lastStatus_.num_peers, lastStatus_.num_seeds);
}

void MainScreen::UpdateProgress()
{
    const IntrusivePtr<MainScreen> self(this);
    float fraction = -1.0f;
    std::string text;
    if (state_ == 0) {
        fraction = StateZeroFraction();
    } else if (IsDownloadingState(state_)) {
        const int64_t now = Now();
        if (WatchNoSeeds(now)) return;
        text = DownloadText(now);
        fraction = bestFraction_;
    }
    if (progressLabel_) progressLabel_->SetCaption(text);
    const bool shown = fraction >= 0.0f;
    if (progressBar_) progressBar_->SetBarVisible(shown);
    if (percentLabel_) percentLabel_->SetVisible(shown);
    if (shown) {
        if (progressBar_) progressBar_->SetValue(fraction);
        if (percentLabel_)
            percentLabel_->SetCaption(std::to_string(static_cast<int>(std::floor(fraction * 100.0f + 0.5f))) + "%");
    }
    PlaceMessage(shown);
}

void MainScreen::PlaceMessage(bool barShown)
{
    if (!message_ || !progressBar_) return;
    const Vector3 position = message_->GetPosition();
    const float y = progressBar_->GetPosition().y - (barShown ? kMessageLift : 0.0f);
    message_->SetPosition(position.x, y, position.z);
}
