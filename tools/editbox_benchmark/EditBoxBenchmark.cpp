// A multi-line edit box of 945 × 500 in the launcher's body font given 100 KB
// (1300 lines of 78 characters), then one character typed in its middle. Each
// time is the median of the runs and is printed with its ratio to two anchors
// of the same run: copying the same 100 KB into a std::string, and building the
// same text as a markup text node (the toolkit's caption path).
//
// Then the length limit: 60,000 bytes of coloured text set into a formatted box
// whose limit is 60,000, as a ratio to the same box without a limit; once with
// the colour codes as the box writes them back (the text fits exactly), once
// with every tenth line going back to the text colour through the short code
// "#{!}", which the box writes back ten bytes longer (the text must be cut).
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "core/Core.h"
#include "core/Singleton.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIScreen.h"
#include "gui/GUIStyleManager.h"
#include "gui/LocaleManager.h"
#include "gui/MarkupNodes.h"
#include "platform/Paths.h"
#include "tools/benchmark_support/Counts.h"
#include "tools/benchmark_support/ThemedWindow.h"

namespace {

constexpr int kWidth = 945;
constexpr int kHeight = 500;
constexpr int kLines = 1300;
constexpr int kColumns = 78;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of the runs of one piece of work, in milliseconds; prepare runs untimed first.
double TimeOf(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const Clock::time_point start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Median(ms);
}

std::string MakeText()
{
    const std::string words = "the update checks every file twice before anything is started and the game ";
    std::string text;
    for (int line = 0; line < kLines; ++line) {
        for (int c = 0; c < kColumns; ++c) text += words[static_cast<size_t>(line + c) % words.size()];
        text += "\r\n";
    }
    return text;
}

constexpr int kColouredBytes = 60000;

// Lines of a white, a red and a white run, up to exactly kColouredBytes bytes.
std::string MakeColouredText(bool shortResets)
{
    const std::string run = "coloured text of the news post ";
    std::string text;
    for (int line = 0;; ++line) {
        const char* const reset = shortResets && line % 10 == 9 ? "#{!}" : "#{!0xFFFFFFFF}";
        const std::string next = run.substr(0, 26) + "#{!0xFFFF0000}" + run.substr(1, 26) + reset +
                                 run.substr(2, 26) + "\r\n";
        if (text.size() + next.size() > static_cast<size_t>(kColouredBytes)) break;
        text += next;
    }
    // Plain characters in the text colour write back as they are.
    text.append(static_cast<size_t>(kColouredBytes) - text.size(), 'x');
    return text;
}

// SetText of the text into the box with the limit, as a ratio to no limit.
void MeasureLimit(int runs, GUIEditBox& box, const char* name, const std::string& text)
{
    box.SetMaxTextLength(0);
    const double freeMs = TimeOf(runs, [&] { box.SetText(""); }, [&] { box.SetText(text); });
    // The whole text as the box writes it back, against what the limit kept of it.
    std::string whole;
    box.GetText(whole, false, true);
    box.SetMaxTextLength(kColouredBytes);
    const double limitMs = TimeOf(runs, [&] { box.SetText(""); }, [&] { box.SetText(text); });
    std::string kept;
    box.GetText(kept, false, true);
    std::printf("%s: limit %d %.2f ms, no limit %.2f ms, ratio %.2f; kept %zu of the %zu bytes the whole text "
                "is written as, %zu cut\n",
                name, kColouredBytes, limitMs, freeMs, limitMs / freeMs, kept.size(), whole.size(),
                whole.size() > kept.size() ? whole.size() - kept.size() : 0);
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    if (!benchmark_support::ReadCounts(argc, argv, "editbox_benchmark", {{"runs", runs}}))
        return benchmark_support::kUsageStatus;
    if (!benchmark_support::StartThemedWindow("qv_editbox_benchmark", kWidth, kHeight, QV_LAUNCHER_DATA)) return 1;
    GUIScreenPtr screen(new GUIScreen);
    if (!screen->Start("/gui/screen-info.xml")) {
        std::fprintf(stderr, "no host screen\n");
        return 1;
    }
    GUIEditBoxPtr box(new GUIEditBox(screen->GetRoot().get(), "bench", kWidth, kHeight, true));

    const std::string text = MakeText();
    std::string copy;
    const double copyMs = TimeOf(runs, [&] { copy.clear(); copy.shrink_to_fit(); }, [&] { copy = text; });
    IntrusivePtr<SceneNode> node;
    const double markupMs = TimeOf(
        runs, [&] { node = IntrusivePtr<SceneNode>(new SceneNode); },
        [&] { CreateMarkupTextNode(text, *node, 0, 0xFFFFFFFFu, -1, 0xFF000000u); });
    const double setTextMs = TimeOf(runs, [&] { box->SetText(""); }, [&] { box->SetText(text); });
    const double typeMs = TimeOf(
        runs,
        [&] {
            box->SetText(text);
            box->SetCursor(Point(kColumns / 2, kLines / 2), false);
        },
        [&] { box->InsertText("x", 0xFFFFFFFFu); });

    std::printf("text: %zu bytes in %d lines of %d characters; median of %d runs\n", text.size(), kLines, kColumns,
                runs);
    std::printf("anchors: std::string copy %.4f ms, markup text node %.2f ms\n", copyMs, markupMs);
    std::printf("GUIEditBox::SetText: %.2f ms = %.0f x copy = %.2f x markup node\n", setTextMs, setTextMs / copyMs,
                setTextMs / markupMs);
    std::printf("one character typed in the middle: %.4f ms = %.1f x copy = %.4f x markup node\n", typeMs,
                typeMs / copyMs, typeMs / markupMs);
    box->Detach();

    GUIEditBoxPtr formatted(new GUIEditBox(screen->GetRoot().get(), "limited", kWidth, kHeight, true));
    formatted->SetFormatEnabled(true);
    MeasureLimit(runs, *formatted, "60000 coloured bytes as the box writes them", MakeColouredText(false));
    MeasureLimit(runs, *formatted, "60000 coloured bytes with short resets", MakeColouredText(true));
    formatted->Detach();
    return 0;
}
