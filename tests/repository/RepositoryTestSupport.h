#pragma once
// Shared pieces of the repository suites: XML parsed from a string, node files
// written into a scratch data folder, the screen size fixed for the case.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/engine/EngineTestSupport.h"
#include "core/BaseFile.h"
#include "core/XMLLoader.h"
#include "engine/SceneGraph.h"
#include "engine/SceneNode.h"
#include "engine/SceneRepository.h"
#include "tests/support/LogCapture.h"

namespace repotest {

// The top element of a document.
inline IntrusivePtr<XMLElement> ParseXml(const std::string& text)
{
    IntrusivePtr<MemoryFile> file(new MemoryFile(0));
    file->Write(text.data(), static_cast<int32_t>(text.size()));
    file->Seek(0, BaseFile::kFromStart);
    IntrusivePtr<XMLLoader> loader(new XMLLoader(IntrusivePtr<BaseFile>(file)));
    IntrusivePtr<XMLElement> root = loader->Load(true, false, 0);
    if (!root || root->GetChildren().empty()) return IntrusivePtr<XMLElement>();
    return root->GetChildren().front().second;
}

inline SceneRepository& Repository() { return *Singleton<SceneRepository>::Instance(); }

// Each case has its own data folder and an 800 × 600 screen. The repository's
// caches live for the process, so every case names its files its own way.
class RepositoryCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedWidth_ = ScreenWidth;
        savedHeight_ = ScreenHeight;
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
    void TearDown() override
    {
        ScreenWidth = savedWidth_;
        ScreenHeight = savedHeight_;
    }

    // A file below the data folder; its resource name is "/" + relative.
    void WriteFile(const std::string& relative, const std::string& text)
    {
        std::ofstream(folder_.DataFile(relative), std::ios::binary) << text;
    }
    // A node element read into a new node.
    IntrusivePtr<SceneNode> Load(const std::string& xml, const std::string& fileName = "test.xml")
    {
        IntrusivePtr<XMLElement> element = ParseXml(xml);
        EXPECT_TRUE(element) << xml;
        if (!element) return IntrusivePtr<SceneNode>();
        return Repository().LoadNode(*element, IntrusivePtr<SceneNode>(), fileName);
    }

    enginetest::ScratchFolder folder_;
    qvtest::LogCapture log_;

private:
    float savedWidth_ = 0;
    float savedHeight_ = 0;
};

// The children of a node in their set's order.
inline std::vector<SceneNode*> ChildrenOf(const HierarchyNode& node)
{
    std::vector<SceneNode*> out;
    if (node.GetChildren())
        for (const HierarchyNodePtr& child : node.GetChildren()->nodes) out.push_back(static_cast<SceneNode*>(child.get()));
    return out;
}

}  // namespace repotest
