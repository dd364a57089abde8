// Loading documents: replace and merge into one root, the stop after a
// "hierarchy" element, code-page conversion of text, keep-on-error, and the
// error lines of malformed or missing sources.
#include "core/XMLLoader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/BaseFile.h"
#include "platform/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

// Writing leaves the position at the end, and the loader reads from wherever the source stands, so
// without the seek back to 0 it would see an empty document.
IntrusivePtr<BaseFile> Memory(const std::string& text)
{
    IntrusivePtr<MemoryFile> file(new MemoryFile(0));
    file->Write(text.data(), static_cast<int32_t>(text.size()));
    file->Seek(0, BaseFile::kFromStart);
    return IntrusivePtr<BaseFile>(file);
}

// By default a document replaces what the root holds, must be well formed and keeps its text in
// UTF-8. With no root given the loader supplies one. The result is the root, or null when a
// document fails and keepOnError is off.
IntrusivePtr<XMLElement> Load(const std::string& text, bool replace = true, bool keepOnError = false,
                              int32_t codePage = 0, IntrusivePtr<XMLElement> root = IntrusivePtr<XMLElement>())
{
    IntrusivePtr<XMLLoader> loader(new XMLLoader(Memory(text), root));
    return loader->Load(replace, keepOnError, codePage);
}

// Direct children only, in order and with repeated names kept, so one comparison checks order and
// count together.
std::vector<std::string> ChildNames(const XMLElement& element)
{
    std::vector<std::string> names;
    for (const auto& child : element.GetChildren()) names.push_back(child.first);
    return names;
}

using Names = std::vector<std::string>;

class XmlLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ClearLog(); }
    // The errors logged since the last ClearLog.
    std::vector<std::string> Errors() const { return log_->TextsAt(LOG_LEVEL_ERROR); }
    // The new capture is built before the old one is destroyed, so two exist for a moment.
    void ClearLog() { log_ = std::make_unique<qvtest::LogCapture>(); }
    std::unique_ptr<qvtest::LogCapture> log_ = std::make_unique<qvtest::LogCapture>();
};

TEST_F(XmlLoaderTest, BuildsTheTreeInDocumentOrder)
{
    const auto root = Load("<?xml version=\"1.0\"?>\n<screen name=\"main\"><button id=\"1\"/><label/>"
                           "<button id=\"2\">ok</button></screen>");
    ASSERT_TRUE(root);
    // The root is a nameless holder and the document's own element is its first child, which is
    // why the tests start from GetChildren()[0].
    ASSERT_EQ(ChildNames(*root), Names{"screen"});
    const XMLElement& screen = *root->GetChildren()[0].second;
    EXPECT_EQ(screen.GetParent(), root.get());
    EXPECT_EQ(screen.GetAttribute("name"), "main");
    EXPECT_EQ(ChildNames(screen), (Names{"button", "label", "button"}));
    EXPECT_EQ(screen.GetChildren()[2].second->GetAttribute("id"), "2");
    EXPECT_EQ(screen.GetChildren()[2].second->GetText(), "ok");
    EXPECT_EQ(screen.GetChildren()[0].second->GetParent(), &screen);
    EXPECT_TRUE(Errors().empty());
}

// Text is every piece of character data directly inside the element, untrimmed;
// entities and CDATA arrive decoded.
TEST_F(XmlLoaderTest, TextKeepsTheWhitespaceAroundChildren)
{
    struct Case {
        const char* document;
        const char* text;
    };
    // In the first case the pieces around the two children are " ", " x " and " ". Joined with
    // nothing between them they give two spaces, x, two spaces. Text inside a child belongs to
    // that child, so the last case is empty.
    const std::vector<Case> cases = {
        {"<r> <y/> x <y/> </r>", "  x  "},
        {"<r>\n  <y/>\n</r>", "\n  \n"},
        {"<r>a &amp; b &lt;c&gt; &#65;</r>", "a & b <c> A"},
        {"<r><![CDATA[<not> an element]]></r>", "<not> an element"},
        {"<r/>", ""},
        {"<r><y>inner</y></r>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const auto root = Load(c.document);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetChildren().at(0).second->GetText(), c.text);
    }
}

// Both loads share one root; without the clearing it would end with "old" and "new" side by side.
TEST_F(XmlLoaderTest, ReplaceClearsTheRootFirst)
{
    IntrusivePtr<XMLElement> root(new XMLElement);
    ASSERT_TRUE(Load("<old/>", true, false, 0, root));
    ASSERT_TRUE(Load("<new/>", true, false, 0, root));
    EXPECT_EQ(ChildNames(*root), Names{"new"});
}

// Several documents merge into one root; a later top-level element replaces the
// earlier one of the same name and goes to the end.
TEST_F(XmlLoaderTest, MergeReplacesTopLevelElementsOfTheSameName)
{
    IntrusivePtr<XMLElement> root(new XMLElement);
    ASSERT_TRUE(Load("<a v=\"1\"/>", false, false, 0, root));
    ASSERT_TRUE(Load("<b v=\"1\"/>", false, false, 0, root));
    ASSERT_TRUE(Load("<c v=\"1\"/>", false, false, 0, root));
    ASSERT_TRUE(Load("<b v=\"2\"/>", false, false, 0, root));
    // The second b removes the one between a and c and is then appended, so a, b, c becomes a, c,
    // b.
    EXPECT_EQ(ChildNames(*root), (Names{"a", "c", "b"}));
    EXPECT_EQ(root->GetChildren()[2].second->GetAttribute("v"), "2");
    EXPECT_EQ(root->GetChildren()[2].second->GetParent(), root.get());
}

// expat allows one top-level element per document: a second one is an error
// ("junk after document element"), so a root with a and b comes from two loads.
TEST_F(XmlLoaderTest, SecondTopLevelElementIsAnError)
{
    IntrusivePtr<XMLElement> root(new XMLElement);
    ASSERT_TRUE(Load("<keep/>", true, false, 0, root));
    EXPECT_FALSE(Load("<a/>\n<b/>", true, false, 0, root));
    EXPECT_EQ(ChildNames(*root), Names{"keep"});  // untouched
    EXPECT_EQ(Errors(), Names{"Failed parsing \"\": junk after document element at line 2"});

    ClearLog();
    const auto kept = Load("<a/>\n<b/>", true, true, 0, root);
    ASSERT_EQ(kept, root);
    // With keep-on-error the replacement does take place: "keep" is gone and what was parsed
    // before the error, a, stands in its place. The error is still logged.
    EXPECT_EQ(ChildNames(*root), Names{"a"});
    EXPECT_EQ(Errors().size(), 1u);
}

// Nothing after the end of a "hierarchy" element is parsed, wherever it stands.
TEST_F(XmlLoaderTest, StopsAfterTheHierarchyElement)
{
    struct Case {
        const char* document;
        Names top;
    };
    // What follows the end tag would fail if it were parsed: stray bytes, a second top-level
    // element, a bare ampersand. In the last case "lang" is never closed, and the load must still
    // succeed with it in the tree.
    const std::vector<Case> cases = {
        {"<hierarchy><t>x</t></hierarchy>\n\x01\xff <<not xml", Names{"hierarchy"}},
        {"<hierarchy/><second/>", Names{"hierarchy"}},
        {"<lang><hierarchy/><after/> & unclosed", Names{"lang"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        ClearLog();
        const auto root = Load(c.document);
        ASSERT_TRUE(root);
        EXPECT_EQ(ChildNames(*root), c.top);
        EXPECT_TRUE(Errors().empty());
    }
    // Here the rest is well formed, so the missing "after" shows that the parse stopped and not
    // that an error was swallowed.
    const auto root = Load("<lang><hierarchy/><after/></lang>");
    EXPECT_EQ(ChildNames(*root->GetChildren()[0].second), Names{"hierarchy"});
}

// With a code page the text is converted from UTF-8; attributes never are.
// A refused element is not built, nor anything inside it, nor its text: the
// filter is not even asked about what lies inside it. A malformed document
// still fails after a refusal.
TEST_F(XmlLoaderTest, AFilterLeavesRefusedElementsUnbuilt)
{
    std::vector<std::string> asked;
    IntrusivePtr<XMLLoader> loader(
        new XMLLoader(Memory("<list>a<item>1</item>b<skip>c<item>2<deep/></item>d</skip>e<item>3<deep/></item></list>")));
    loader->SetElementFilter([&](XMLElement& parent, const std::string& name, int32_t depth) {
        // Each entry is name@depth/children, the last being how many children the parent has when
        // the filter is asked, which is before the new element joins it.
        asked.push_back(name + "@" + std::to_string(depth) + "/" + std::to_string(parent.GetChildren().size()));
        return name != "skip" && depth < 3;
    });
    const auto root = loader->Load(true, false, 0);
    ASSERT_TRUE(root);
    // The top element has depth 1. "skip" is asked with one item already built, and the next item
    // still finds one, since the refused element was not added. The "item" and "deep" inside
    // "skip" don't appear, while the "deep" in the last item is asked about and refused for its
    // depth.
    EXPECT_EQ(asked, (Names{"list@1/0", "item@2/0", "skip@2/1", "item@2/1", "deep@3/0"}));
    const auto list = root->FindChild("list");
    ASSERT_TRUE(list);
    EXPECT_EQ(ChildNames(*list), (Names{"item", "item"}));
    // The pieces directly in the list are a, b and e; c and d lie inside the refused element and
    // go with it.
    EXPECT_EQ(list->GetText(), "abe");
    EXPECT_EQ(list->GetChildren()[1].second->GetText(), "3");
    EXPECT_TRUE(list->GetChildren()[1].second->GetChildren().empty());

    // The mismatched tag lies within the refused element, so the parser must still read through
    // what it doesn't build.
    IntrusivePtr<XMLLoader> broken(new XMLLoader(Memory("<list><skip><a></b></skip></list>")));
    broken->SetElementFilter([](XMLElement&, const std::string& name, int32_t) { return name != "skip"; });
    EXPECT_FALSE(broken->Load(true, false, 0));
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(XmlLoaderTest, CodePageConvertsTextButNotAttributes)
{
    // Six letters of two bytes each. Code page 1251 has them all at one byte a letter; 1252 has
    // none, so the result is six question marks, one for each letter and not for each of the
    // twelve bytes.
    const std::string word = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Privet in Cyrillic, UTF-8
    const std::string word1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
    const std::string document = "<hierarchy><t a=\"" + word + "\">" + word + "</t></hierarchy>";
    struct Case {
        int32_t codePage;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, word},
        {1251, word1251},
        {1252, "??????"},  // letters the code page lacks become question marks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const auto root = Load(document, false, false, c.codePage);
        ASSERT_TRUE(root);
        const XMLElement& t = *root->GetChildren()[0].second->GetChildren()[0].second;
        EXPECT_EQ(t.GetText(), c.text);
        EXPECT_EQ(t.GetAttribute("a"), word);
    }
    // Code page 1252 does have this letter: the two bytes C3 A9 become the single byte E9.
    const auto root = Load("<r>caf\xC3\xA9</r>", true, false, 1252);
    EXPECT_EQ(root->GetChildren()[0].second->GetText(), "caf\xE9");
}

// The declared encoding decides how bytes are read; the tree holds UTF-8.
TEST_F(XmlLoaderTest, DeclaredEncodingIsHonoured)
{
    // Byte E9 is U+00E9 in ISO-8859-1, which is C3 A9 in UTF-8. This conversion happens on reading
    // and covers attributes too, unlike the code page passed to Load, which acts on the text of
    // the result.
    const auto root = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">\xE9</r>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetChildren()[0].second->GetText(), "\xC3\xA9");
    EXPECT_EQ(root->GetChildren()[0].second->GetAttribute("a"), "\xC3\xA9");
}

TEST_F(XmlLoaderTest, MalformedDocuments)
{
    struct Case {
        const char* document;
        const char* error;
        Names keptUnderA;  // what keep-on-error leaves below the first element
    };
    const std::vector<Case> cases = {
        {"<a><b/><c>", "Failed parsing \"\": no element found at line 1", Names{"b", "c"}},
        {"<a><b/>\n<c></a>", "Failed parsing \"\": mismatched tag at line 2", Names{"b", "c"}},
        {"<a>&nbsp;</a>", "Failed parsing \"\": undefined entity at line 1", Names{}},
        {"<a x=\"1\" x=\"2\"/>", "Failed parsing \"\": duplicate attribute at line 1", Names{}},
        {"", "Failed parsing \"\": no element found at line 1", Names{}},
        {"just text", "Failed parsing \"\": syntax error at line 1", Names{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        IntrusivePtr<XMLElement> root(new XMLElement);
        // The element put in first makes both outcomes visible: it must survive a failed load and
        // be gone after one that keeps what was parsed.
        ASSERT_TRUE(Load("<before/>", true, false, 0, root));

        ClearLog();
        EXPECT_FALSE(Load(c.document, true, false, 0, root));
        EXPECT_EQ(Errors(), Names{c.error});
        EXPECT_EQ(ChildNames(*root), Names{"before"});

        const auto kept = Load(c.document, true, true, 0, root);
        ASSERT_EQ(kept, root);
        // Some documents fail before an element is built, such as the empty one. The root must
        // then be empty, for keep-on-error has still replaced its former content.
        if (!root->GetChildren().empty() && root->GetChildren()[0].first == "a") {
            EXPECT_EQ(ChildNames(*root->GetChildren()[0].second), c.keptUnderA);
        } else {
            EXPECT_TRUE(root->GetChildren().empty());
            EXPECT_TRUE(c.keptUnderA.empty());
        }
    }
}

TEST_F(XmlLoaderTest, ReadsFromTheSourcesPosition)
{
    IntrusivePtr<BaseFile> source = Memory("<skipped/><used/>");
    // "<skipped/>" is 10 characters long, so the source stands at the second element. The loader
    // has to read the 7 bytes left, not the file's full 17; had it started at 0, the second
    // element would have been an error.
    source->Seek(10, BaseFile::kFromStart);
    IntrusivePtr<XMLLoader> loader(new XMLLoader(source));
    const auto root = loader->Load(true, false, 0);
    ASSERT_TRUE(root);
    EXPECT_EQ(ChildNames(*root), Names{"used"});
    EXPECT_TRUE(Errors().empty());  // no read past the end
}

// Follows first children only, which is enough for the single chains built below, and loops so
// that a deep tree costs no stack. The root is not counted: a root holding n within n gives 2.
int NestedDepth(const XMLElement& root)
{
    int depth = 0;
    for (const XMLElement* e = &root; !e->GetChildren().empty(); e = e->GetChildren()[0].second.get()) ++depth;
    return depth;
}

// A document nested past the bound is malformed, whether its elements are
// built or refused by a filter: the parser would hold every open one. With
// keep-on-error the levels within the bound stay.
TEST_F(XmlLoaderTest, NestingPastTheBoundIsMalformed)
{
    struct Case {
        int depth;
        bool filtered;  // the filter refuses every element below the first
        bool loads;
    };
    const int bound = XMLLoader::kMaxDepth;
    // The bound itself must load and one more must not; 200000 shows that a document far past it
    // is refused in the same way.
    const std::vector<Case> cases = {
        {bound, false, true}, {bound + 1, false, false}, {200000, false, false},
        {bound, true, true},  {bound + 1, true, false},  {200000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.filtered ? " filtered" : ""));
        std::string document;
        // A line break after each opening tag puts the nth element on line n, so the first one too
        // deep is reported at line bound + 1.
        for (int i = 0; i < c.depth; ++i) document += "<n>\n";
        for (int i = 0; i < c.depth; ++i) document += "</n>";
        for (const bool keepOnError : {false, true}) {
            ClearLog();
            IntrusivePtr<XMLLoader> loader(new XMLLoader(Memory(document)));
            // Accepting depth 1 alone leaves one element in the tree however deep the document is,
            // so the bound must count open elements and not built ones.
            if (c.filtered) loader->SetElementFilter([](XMLElement&, const std::string&, int32_t depth) {
                return depth == 1;
            });
            const auto root = loader->Load(true, keepOnError, 0);
            if (c.loads) {
                ASSERT_TRUE(root);
                EXPECT_TRUE(Errors().empty());
                EXPECT_EQ(NestedDepth(*root), c.filtered ? 1 : c.depth);
                continue;
            }
            EXPECT_EQ(Errors(), Names{"Failed parsing \"\": elements nested deeper than " + std::to_string(bound) +
                                      " at line " + std::to_string(bound + 1)});
            // A root comes back from a failed load only with keep-on-error; the error line is the
            // same either way.
            ASSERT_EQ(static_cast<bool>(root), keepOnError);
            if (root) {
                EXPECT_EQ(NestedDepth(*root), c.filtered ? 1 : bound);
            }
        }
    }
}

// A loader given a bound of its own (a document from outside) holds to it.
TEST_F(XmlLoaderTest, ALoadersOwnNestingBoundHolds)
{
    for (const int depth : {3, 4}) {
        SCOPED_TRACE(depth);
        ClearLog();
        std::string document;
        for (int i = 0; i < depth; ++i) document += "<n>";
        for (int i = 0; i < depth; ++i) document += "</n>";
        IntrusivePtr<XMLLoader> loader(new XMLLoader(Memory(document)));
        loader->SetMaxDepth(3);
        const auto root = loader->Load(true, false, 0);
        EXPECT_EQ(static_cast<bool>(root), depth == 3);
        if (depth == 4) {
            EXPECT_EQ(Errors(), Names{"Failed parsing \"\": elements nested deeper than 3 at line 1"});
        }
    }
}

class XmlFileTest : public XmlLoaderTest {
protected:
    qvtest::TempDir temp_{"qv_xml"};
    // Initialised from temp_, so it must stay declared after it: members are initialised in the
    // order of declaration.
    const std::string dir_ = temp_.path();
};

TEST_F(XmlFileTest, LoadsAFileByName)
{
    // The stream is a temporary, closed at the end of this statement, so the content is on disk
    // before the loader opens the file.
    std::ofstream(dir_ + "/Config.xml") << "<config><w>945</w></config>";
    IntrusivePtr<XMLLoader> loader(new XMLLoader(platform::FromNative(dir_ + "/Config.xml")));
    const auto root = loader->Load(true, false, 0);
    ASSERT_TRUE(root);
    EXPECT_EQ(ChildNames(*root), Names{"config"});
    EXPECT_EQ(root->GetChildren()[0].second->GetChildren()[0].second->GetText(), "945");
}

TEST_F(XmlFileTest, MissingFileIsAnEmptyDocument)
{
    const std::string name = platform::FromNative(dir_ + "/none.xml");
    IntrusivePtr<XMLLoader> loader(new XMLLoader(name));
    EXPECT_FALSE(loader->Load(true, false, 0));
    // Failing to open does not end the load: it goes on with no content and fails once more in the
    // parser. The opening error therefore comes first and the parser's last, the latter naming the
    // file by its normalized path.
    const auto errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().rfind("Unable to open file ", 0), 0u) << errors.front();
    EXPECT_EQ(errors.back(), "Failed parsing \"" + NormalizePath(name) + "\": no element found at line 1");
}

}  // namespace
