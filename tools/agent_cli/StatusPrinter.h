#pragma once
// One line per status the agent sends; on a terminal a progress bar below the
// lines, redrawn in place.
#include <cstdio>
#include <string>

#include "core/protocol/AgentRecords.h"

class StatusPrinter {
public:
    StatusPrinter(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    void Status(const Agent::TaskStatus& status);
    void Message(const std::string& text);
    // Leaves the bar's line, so what follows starts on a line of its own.
    void Finish();

    static std::string StatusLine(const Agent::TaskStatus& status);
    static std::string ProgressBar(float progress, int width);

private:
    void ClearBar();

    FILE* out_;
    bool terminal_;
    bool barShown_ = false;
};
