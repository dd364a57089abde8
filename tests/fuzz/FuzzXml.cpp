// XMLLoader on untrusted bytes: news feeds and downloaded resources come from the
// network. The first byte picks the load's flags and code page, the rest is the document.
#include <cstddef>
#include <cstdint>

#include "core/BaseFile.h"
#include "core/XMLLoader.h"

namespace {

// Walks the whole tree, so every stored string is touched.
size_t Visit(const XMLElement& element)
{
    size_t bytes = element.GetText().size() + element.GetAttribute("name").size();
    for (const auto& attribute : element.GetAttributes()) bytes += attribute.first.size() + attribute.second.size();
    for (const auto& child : element.GetChildren()) {
        if (child.second->GetParent() != &element) __builtin_trap();
        bytes += child.first.size() + Visit(*child.second);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    static const int32_t kCodePages[] = {0, 1251, 1252, 0};
    const bool replace = mode & 1;
    const bool keepOnError = mode & 2;
    const int32_t codePage = kCodePages[(mode >> 2) & 3];

    IntrusivePtr<MemoryFile> source(new MemoryFile(0));
    source->Write(data + 1, static_cast<int32_t>(size - 1));
    source->Seek(0, BaseFile::kFromStart);

    IntrusivePtr<XMLLoader> loader(new XMLLoader(IntrusivePtr<BaseFile>(source)));
    // Twice into one root, so the merge of top-level elements runs too.
    for (int pass = 0; pass < 2; ++pass) {
        source->Seek(0, BaseFile::kFromStart);
        IntrusivePtr<XMLElement> root = loader->Load(replace, keepOnError, codePage);
        if (root) Visit(*root);
    }
    return 0;
}
