/*
 * Turns resource names into file copies, parsed XML and scene nodes. GetXML reads through
 * GetDataFile and keeps the top element in documents_, while GetNode clones what GetNodeTemplate
 * keeps in templates_, so a caller may change its node without altering the template. A failure at
 * one step comes back as a null pointer and is handed on to the caller.
 */
#include "engine/SceneRepository.h"

#include "core/Log.h"
#include "core/TextUtils.h"
#include "core/XMLLoader.h"
#include "engine/SceneNode.h"
#include "engine/VexaEngine.h"

IntrusivePtr<MemoryFile> SceneRepository::GetDataFile(const std::string& name)
{
    IntrusivePtr<VexaEngine> engine = VexaEngine::GetInstance();
    int32_t size = 0;
    uint8_t* data = engine->LoadResource(NormalizePath(name), size);
    if (!data) {
        LOG_ERROR << "Unable to load data from file " << name;
        return IntrusivePtr<MemoryFile>();
    }
    IntrusivePtr<MemoryFile> file(new MemoryFile(size));
    file->Write(data, size);
    engine->FreeResource(data);
    // Readers such as the XML loader start at the current position, so it must not stay where
    // Write left it.
    file->Seek(0, BaseFile::kFromStart);
    return file;
}

IntrusivePtr<XMLElement> SceneRepository::GetXML(const std::string& name, bool bypassCache)
{
    // Only the cache key is lower-cased; the file itself is requested under the name as given.
    const std::string key = ToLower(name);
    if (!bypassCache) {
        auto cached = documents_.find(key);
        if (cached != documents_.end()) return cached->second;
    }
    IntrusivePtr<MemoryFile> file = GetDataFile(name);
    if (!file) return IntrusivePtr<XMLElement>();
    IntrusivePtr<XMLLoader> loader(new XMLLoader(IntrusivePtr<BaseFile>(file)));
    IntrusivePtr<XMLElement> root = loader->Load(true, false, 0);
    // The loader's root only wraps the document, so its first child is the element callers want. A
    // failed parse is not cached, and the next call tries again.
    if (root && !root->GetChildren().empty()) {
        IntrusivePtr<XMLElement> top = root->GetChildren().front().second;
        if (!bypassCache) documents_[key] = top;
        LOG_INFO << "* loaded: " << key;
        return top;
    }
    LOG_ERROR << "SceneRepository::GetXML" << ": not found or invalid: " << key;
    return IntrusivePtr<XMLElement>();
}

IntrusivePtr<SceneNode> SceneRepository::GetNodeTemplate(const std::string& name)
{
    auto cached = templates_.find(name);
    // Callers share this one object, so a change to it would show in later clones.
    if (cached != templates_.end()) return cached->second;
    IntrusivePtr<SceneNode> node = LoadNodeFromFile(name, IntrusivePtr<SceneNode>());
    if (!node) {
        LOG_ERROR << "Failed to load node from \"" << NormalizePath(name) << "\"!";
        return node;
    }
    if (caching_) templates_[name] = node;
    return node;
}

IntrusivePtr<SceneNode> SceneRepository::GetNode(const std::string& name)
{
    IntrusivePtr<SceneNode> node = GetNodeTemplate(name);
    if (!node) return node;
    return IntrusivePtrCast<SceneNode>(node->Clone(true));
}

IntrusivePtr<SceneNode> SceneRepository::GetNode(const std::string& name, int64_t time)
{
    IntrusivePtr<SceneNode> node = GetNode(name);
    if (!node || node->IsSpawner()) return node;
    if (time == 0) time = node->Now();
    node->ShiftTime(time, true);
    return node;
}
