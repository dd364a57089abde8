// The element tree on its own: attributes, children and parents.
#include "core/XMLElement.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

namespace {

TEST(XmlElement, AttributesByName)
{
    XMLElement element;
    // Names and values alternate and a null pointer ends the list, the form in which expat hands
    // attributes over. With b given twice, three pairs become two entries.
    const char* attributes[] = {"b", "2", "a", "1", "b", "3", nullptr};
    element.SetAttributes(attributes);
    EXPECT_EQ(element.GetAttribute("a"), "1");
    EXPECT_EQ(element.GetAttribute("b"), "3");  // a repeated name keeps the last value
    // An absent name reads as an empty string, so the value alone can't tell absent from empty;
    // HasAttribute answers that.
    EXPECT_EQ(element.GetAttribute("missing"), "");
    EXPECT_FALSE(element.HasAttribute("missing"));
    ASSERT_EQ(element.GetAttributes().size(), 2u);
    EXPECT_EQ(element.GetAttributes().begin()->first, "a");  // ordered by name
    // A null list adds nothing and clears nothing: the two attributes stay.
    element.SetAttributes(nullptr);
    EXPECT_EQ(element.GetAttributes().size(), 2u);
}

TEST(XmlElement, ChildrenKeepOrderAndParents)
{
    IntrusivePtr<XMLElement> root(new XMLElement);
    // The local handles keep the children alive after the root drops them, so their parent links
    // can still be read further down.
    IntrusivePtr<XMLElement> first(new XMLElement), second(new XMLElement), third(new XMLElement);
    root->AddChild("item", first);
    root->AddChild("other", second);
    root->AddChild("item", third);
    ASSERT_EQ(root->GetChildren().size(), 3u);
    EXPECT_EQ(root->GetChildren()[0].second, first);
    EXPECT_EQ(first->GetParent(), root.get());

    EXPECT_TRUE(root->RemoveChild("item"));  // the first of that name
    ASSERT_EQ(root->GetChildren().size(), 2u);
    // Taking out the first "item" moves "other" to index 0 and the second "item" from index 2 to
    // 1.
    EXPECT_EQ(root->GetChildren()[1].second, third);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_FALSE(root->RemoveChild("none"));

    root->ClearChildren();
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_EQ(third->GetParent(), nullptr);
}

// A very deep tree is torn down without running the stack out.
TEST(XmlElement, DeepTreeIsTornDownWithoutRecursion)
{
    // At 200000 levels even 50 bytes of stack per level would need 10 MB, more than the usual 8 MB
    // stack, so a recursive teardown would crash here.
    constexpr int kDepth = 200000;
    IntrusivePtr<XMLElement> root(new XMLElement);
    XMLElement* last = root.get();
    for (int i = 0; i < kDepth; ++i) {
        IntrusivePtr<XMLElement> child(new XMLElement);
        last->AddChild("n", child);
        // The parent holds the child once it is added, so the bare pointer stays valid when the
        // handle goes at the end of the round.
        last = child.get();
    }
    // This was the last handle from outside, so the whole chain is released here; the test passes
    // by getting past this line.
    root.reset();
    SUCCEED();
}

// A subtree someone still holds outlives its parent and forgets it.
TEST(XmlElement, HeldSubtreeOutlivesItsParent)
{
    IntrusivePtr<XMLElement> kept(new XMLElement);
    {
        IntrusivePtr<XMLElement> root(new XMLElement);
        IntrusivePtr<XMLElement> middle(new XMLElement);
        root->AddChild("middle", middle);
        middle->AddChild("kept", kept);
        IntrusivePtr<XMLElement> leaf(new XMLElement);
        kept->AddChild("leaf", leaf);
    }
    // The root and "middle" died with the block. Had the link not been reset, it would now point
    // at a destroyed element.
    EXPECT_EQ(kept->GetParent(), nullptr);
    ASSERT_EQ(kept->GetChildren().size(), 1u);
    // Only the link upwards is cut: the leaf has lost its own handle but lives on through its
    // parent.
    EXPECT_EQ(kept->GetChildren()[0].second->GetParent(), kept.get());
}

}  // namespace

namespace {

// <root><menu><play/><help><about/></help></menu><menu><extra/></menu></root>
IntrusivePtr<XMLElement> MenuTree()
{
    IntrusivePtr<XMLElement> root(new XMLElement), menu(new XMLElement), second(new XMLElement);
    IntrusivePtr<XMLElement> help(new XMLElement);
    root->AddChild("menu", menu);
    // Only this second "menu" will hold "extra", which shows whether a search ever turns back to a
    // sibling of the same name.
    root->AddChild("menu", second);
    menu->AddChild("play", IntrusivePtr<XMLElement>(new XMLElement));
    menu->AddChild("help", help);
    help->AddChild("about", IntrusivePtr<XMLElement>(new XMLElement));
    second->AddChild("extra", IntrusivePtr<XMLElement>(new XMLElement));
    return root;
}

TEST(XmlElement, FindPathFollowsTheFirstChildOfEachName)
{
    IntrusivePtr<XMLElement> root = MenuTree();
    const XMLElement* menu = root->GetChildren()[0].second.get();
    struct Case {
        const char* path;
        const XMLElement* expected;
        const char* error;  // the one error line, or null for none
    };
    // "menu.help.about" goes into the first "menu", then "help", then "about". A miss before the
    // last name logs just the name that failed, "nothing", not the whole path.
    const Case cases[] = {
        {"menu", menu, nullptr},
        {"menu.play", menu->GetChildren()[0].second.get(), nullptr},
        {"menu.help.about", menu->GetChildren()[1].second->GetChildren()[0].second.get(), nullptr},
        {"menu.missing", nullptr, nullptr},                       // the last name: no line
        {"menu.extra", nullptr, nullptr},                         // only in the second menu
        {"nothing.play", nullptr, "Resource path nothing not found."},
        {"menu.nothing.about", nullptr, "Resource path nothing not found."},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps one path's error line from counting against the next.
        qvtest::LogCapture log;
        EXPECT_EQ(root->FindPath(c.path).get(), c.expected) << c.path;
        const std::vector<std::string> errors = log.TextsAt(LOG_LEVEL_ERROR);
        if (c.error) EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.path;
        else EXPECT_TRUE(errors.empty()) << c.path;
    }
}

}  // namespace
