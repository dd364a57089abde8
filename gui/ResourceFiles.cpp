/*
 * Reads resources either as parsed XML or as raw bytes in memory. Both ways open the file through
 * OpenExisting and answer null when that fails, so callers have one case to test.
 */
#include "gui/ResourceFiles.h"

#include "core/Directory.h"
#include "core/XMLLoader.h"

namespace {

// Opened only when it exists: a missing resource is the caller's to report.
IntrusivePtr<File> OpenExisting(const std::string& name)
{
    IntrusivePtr<File> file(new File);
    if (!FileExists(NormalizePath(name)) || !file->Open(name, File::kRead)) return IntrusivePtr<File>();
    return file;
}

}  // namespace

IntrusivePtr<XMLElement> GetResourceXML(const std::string& name, bool /*bypassCache*/)
{
    return LoadXMLInCodePage(name, 0);
}

IntrusivePtr<XMLElement> LoadXMLInCodePage(const std::string& name, int32_t codePage)
{
    IntrusivePtr<File> file = OpenExisting(name);
    if (!file) return IntrusivePtr<XMLElement>();
    XMLLoader loader{IntrusivePtr<BaseFile>(file)};
    IntrusivePtr<XMLElement> root = loader.Load(false, false, codePage);
    // A root without children counts as a failure too, so a non-null result has at least one
    // child.
    if (!root || root->GetChildren().empty()) return IntrusivePtr<XMLElement>();
    return root;
}

IntrusivePtr<MemoryFile> GetResourceData(const std::string& name)
{
    IntrusivePtr<File> file = OpenExisting(name);
    if (!file) return IntrusivePtr<MemoryFile>();
    IntrusivePtr<MemoryFile> data(new MemoryFile(file->GetSize()));
    data->Open();
    data->ReadFrom(*file, file->GetSize());
    // Back to the start, so that the caller's first read begins at the first byte.
    data->Seek(0, BaseFile::kFromStart);
    return data;
}
