/*
 * Writes task statuses and messages as lines to one stream, with a progress bar kept beneath them
 * on a terminal. Status and Message both erase the bar before printing, and Status alone draws it
 * again. barShown_ carries that state between calls, so Finish ends the bar's line once.
 */
#include "tools/agent_cli/StatusPrinter.h"

#include <cmath>

namespace {
const char* StateName(int status)
{
    switch (status) {
    case 0: return "checking";
    case 1: return "downloading";
    case 2: return "finished";
    default: return "unknown";
    }
}
}  // namespace


std::string StatusPrinter::StatusLine(const Agent::TaskStatus& s)
{
    char line[512];
    std::snprintf(line, sizeof(line),
                  "status=%d state=%s progress=%.4f seeds=%d peers=%d bytes_done=%lld bytes_total=%lld upload_mode=%d "
                  "paused=%d",
                  s.status, StateName(s.status), static_cast<double>(s.progress), s.num_seeds, s.num_peers,
                  static_cast<long long>(s.bytes_done), static_cast<long long>(s.bytes_total), s.is_upload_mode ? 1 : 0, s.is_paused ? 1 : 0);
    std::string text = line;
    // Appended outside the fixed buffer, so a long message is not cut.
    if (!s.error_message.empty()) text += " error=\"" + s.error_message + "\"";
    return text;
}

std::string StatusPrinter::ProgressBar(float progress, int width)
{
    // The negated test also catches NaN, which would otherwise reach the integer cast below.
    if (!(progress >= 0.0f)) progress = 0.0f;
    if (progress > 1.0f) progress = 1.0f;
    // Rounds to the nearest cell: 0.33 of width 40 is 13.2, so 13 filled and 27 dots.
    int filled = static_cast<int>(std::floor(progress * static_cast<float>(width) + 0.5f));
    char percent[16];
    std::snprintf(percent, sizeof(percent), " %5.1f%%", static_cast<double>(progress) * 100.0);
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') +
           "]" + percent;
}

void StatusPrinter::ClearBar()
{
    // Erasing one line is enough because the bar is written without a newline.
    if (terminal_ && barShown_) std::fputs("\r\033[K", out_);
    barShown_ = false;
}

void StatusPrinter::Status(const Agent::TaskStatus& status)
{
    ClearBar();
    std::fprintf(out_, "%s\n", StatusLine(status).c_str());
    if (terminal_) {
        std::fputs(ProgressBar(status.progress, 40).c_str(), out_);
        barShown_ = true;
    }
    std::fflush(out_);
}

void StatusPrinter::Message(const std::string& text)
{
    ClearBar();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void StatusPrinter::Finish()
{
    if (terminal_ && barShown_) std::fputs("\n", out_);
    barShown_ = false;
    std::fflush(out_);
}
