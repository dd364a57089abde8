// The element tree on its own: attributes, children and parents.
#include "core/XMLElement.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlElement, AttributesByName)
{
    XMLElement element;
    const char* attributes[] = {"b", "2", "a", "1", "b", "3", nullptr};
    element.SetAttributes(attributes);
    EXPECT_EQ(element.GetAttribute("a"), "1");
    EXPECT_EQ(element.GetAttribute("b"), "3");  // a repeated name keeps the last value
    EXPECT_EQ(element.GetAttribute("missing"), "");
    EXPECT_FALSE(element.HasAttribute("missing"));
    ASSERT_EQ(element.GetAttributes().size(), 2u);
    EXPECT_EQ(element.GetAttributes().begin()->first, "a");  // ordered by name
    element.SetAttributes(nullptr);
    EXPECT_EQ(element.GetAttributes().size(), 2u);
}

TEST(XmlElement, ChildrenKeepOrderAndParents)
{
    IntrusivePtr<XMLElement> root(new XMLElement);
    IntrusivePtr<XMLElement> first(new XMLElement), second(new XMLElement), third(new XMLElement);
    root->AddChild("item", first);
    root->AddChild("other", second);
    root->AddChild("item", third);
    ASSERT_EQ(root->GetChildren().size(), 3u);
    EXPECT_EQ(root->GetChildren()[0].second, first);
    EXPECT_EQ(first->GetParent(), root.get());

    EXPECT_TRUE(root->RemoveChild("item"));  // the first of that name
    ASSERT_EQ(root->GetChildren().size(), 2u);
    EXPECT_EQ(root->GetChildren()[1].second, third);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_FALSE(root->RemoveChild("none"));

    root->ClearChildren();
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_EQ(third->GetParent(), nullptr);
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
    EXPECT_EQ(kept->GetParent(), nullptr);
    ASSERT_EQ(kept->GetChildren().size(), 1u);
    EXPECT_EQ(kept->GetChildren()[0].second->GetParent(), kept.get());
}

}  // namespace
