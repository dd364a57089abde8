// Link commands and the link table: parsing, handlers by name, one object per run.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/LinkManager.h"
#include "gui/MarkupLine.h"

namespace {

// Checks how a link command is split into a name and arguments, how LinkManager finds the handler
// registered under that name, and how equal text runs share one object. Make is called for a run
// that has no object yet, Execute for an event on a command. The order of runs is tested as well,
// since it decides which runs count as equal.
TEST(LinkCommands, ParseMarkupCommand)
{
    struct Case {
        const char* text;
        bool command;
        const char* name;
        std::vector<std::string> arguments;
    };
    // An empty argument counts between two bars but not after the last one: ":go||x" gives "" and
    // "x", ":open|a|" only "a". In "::" the first colon marks the command and the second is its
    // name.
    const Case cases[] = {
        {":open|a|b", true, "open", {"a", "b"}},
        {":open", true, "open", {}},
        {"#{:open|a}", true, "open", {"a"}},
        {":open|a|", true, "open", {"a"}},
        {":go||x", true, "go", {"", "x"}},
        {":|a", true, "", {"a"}},
        {"::", true, ":", {}},
        {":", false, "", {}},        // a lone colon is no command
        {"", false, "", {}},
        {"open|a", false, "", {}},   // no colon
        {"a|b:c", false, "", {}},    // the bar before the colon
    };
    for (const Case& c : cases) {
        // The old values show that the parser replaces its outputs: ":open" has to leave an empty
        // list, not "stale".
        std::string name = "stale";
        std::vector<std::string> arguments{"stale"};
        EXPECT_EQ(ParseMarkupCommand(c.text, name, arguments), c.command) << c.text;
        if (!c.command) continue;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(arguments, c.arguments) << c.text;
    }
}

class RecordingHandler : public LinkHandler {
public:
    // 7 is the link id expected on the finished object; Make does not set it, so it has to come
    // from LinkManager or the base class.
    RecordingHandler() : LinkHandler(7) {}
    IntrusivePtr<TextObject> Make(const std::vector<std::string>& arguments, const TextRun& run) override
    {
        // Counted before the arguments are looked at, so a call that makes nothing counts as well.
        ++made;
        if (arguments.empty()) return IntrusivePtr<TextObject>();
        IntrusivePtr<TextObject> object(new TextObject(run.text));
        object->minX = -2;
        object->maxX = 18;
        object->maxY = 8;
        return object;
    }
    bool Execute(const std::vector<std::string>& arguments, int32_t eventId) override
    {
        executed = arguments;
        lastEvent = eventId;
        return true;
    }
    int made = 0;
    std::vector<std::string> executed;
    int32_t lastEvent = 0;
};

TEST(LinkTable, HandlersMakeOneObjectPerRunAndRunCommands)
{
    LinkManager links;
    IntrusivePtr<Font> font = guitest::FixedFont(6, 10);
    IntrusivePtr<RecordingHandler> handler(new RecordingHandler);
    EXPECT_FALSE(links.CreateLink(TextRun(":open|a", font, 1, 0)));  // no handler yet
    EXPECT_FALSE(links.Execute(":open|a", 3));
    links.RegisterHandler("open", handler);
    IntrusivePtr<TextObject> first = links.CreateLink(TextRun(":open|a", font, 1, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->linkId, 7);
    EXPECT_EQ(links.CreateLink(TextRun(":open|a", font, 1, 0)), first);   // the same run
    EXPECT_NE(links.CreateLink(TextRun(":open|a", font, 2, 0)), first);   // another colour
    EXPECT_FALSE(links.CreateLink(TextRun(":open", font, 1, 0)));         // the handler made nothing
    EXPECT_FALSE(links.CreateLink(TextRun("open|a", font, 1, 0)));        // no command
    // The three calls are the first run, the one in another colour and ":open" without arguments.
    // The repeated run was answered from the table, and "open|a" never reached the handler.
    EXPECT_EQ(handler->made, 3);
    EXPECT_TRUE(links.Execute("#{:open|x|y}", 5));
    EXPECT_EQ(handler->executed, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(handler->lastEvent, 5);
    EXPECT_FALSE(links.Execute(":close|x", 5));
}

TEST(LinkTable, RunsOrderByColourShadowFontTypeAndText)
{
    IntrusivePtr<Font> font = guitest::FixedFont(6, 10);
    // The colour outranks the rest: 1 sorts before 2 although both the shadow and the text would
    // say otherwise.
    EXPECT_TRUE(TextRun("b", font, 1, 9) < TextRun("a", font, 2, 0));
    // Compared as signed numbers, 0xFFFFFFFF would be -1 and sort before 1.
    EXPECT_TRUE(TextRun("b", font, 1, 1) < TextRun("a", font, 1, 0xFFFFFFFF));  // unsigned
    EXPECT_TRUE(TextRun("a", font, 1, 1) < TextRun("b", font, 1, 1));
    // A run is not less than itself, which ordered containers need to recognise equal keys.
    EXPECT_FALSE(TextRun("a", font, 1, 1) < TextRun("a", font, 1, 1));
}

}  // namespace
