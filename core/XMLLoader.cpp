#include "core/XMLLoader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "core/TextUtils.h"

namespace {

// The parser's user data during one load.
struct XMLParseContext {
    int32_t codePage = 0;  // 0 keeps UTF-8
    int32_t depth = 0;
    int32_t maxDepth = XMLLoader::kMaxDepth;
    bool convert = false;  // set at the first element when a code page is given
    bool stop = false;     // set at the end of the first "hierarchy" element, or when too deep
    bool tooDeep = false;  // an element opened past maxDepth
    int32_t skipped = 0;   // above 0 inside an element the filter refused: the open elements there
    const XMLLoader::ElementFilter* filter = nullptr;
    XML_Parser parser = nullptr;
    IntrusivePtr<XMLElement> root{new XMLElement};
    XMLElement* current = nullptr;
};

void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& context = *static_cast<XMLParseContext*>(data);
    if (context.stop) return;
    if (context.codePage != 0) context.convert = true;
    // Refused elements count too: the parser holds them open all the same.
    if (context.depth + context.skipped >= context.maxDepth) {
        context.tooDeep = true;
        context.stop = true;
        XML_StopParser(context.parser, XML_FALSE);
        return;
    }
    if (context.skipped > 0 || (*context.filter && !(*context.filter)(*context.current, name, context.depth + 1))) {
        ++context.skipped;
        return;
    }
    IntrusivePtr<XMLElement> element(new XMLElement);
    context.current->AddChild(name, element);
    element->SetAttributes(attributes);
    context.current = element.get();
    ++context.depth;
}

void XMLCALL OnEndElement(void* data, const XML_Char* name)
{
    auto& context = *static_cast<XMLParseContext*>(data);
    if (context.stop) return;
    // Nothing after the end of a "hierarchy" element is parsed: language files may
    // carry trailing content that is no XML.
    if (std::strcmp(name, "hierarchy") == 0) {
        context.stop = true;
        XML_StopParser(context.parser, XML_FALSE);
    }
    if (context.skipped > 0) {
        --context.skipped;
        return;
    }
    if (context.current != context.root.get()) {
        context.current = context.current->GetParent();
        --context.depth;
    }
}

void XMLCALL OnCharacterData(void* data, const XML_Char* bytes, int length)
{
    auto& context = *static_cast<XMLParseContext*>(data);
    if (context.stop || context.skipped > 0) return;
    if (context.current == context.root.get()) return;  // text between top-level elements
    if (context.convert) {
        const std::string converted = Utf8ToCodePage(bytes, length, context.codePage);
        context.current->AppendText(converted.data(), converted.size());
    } else {
        context.current->AppendText(bytes, static_cast<size_t>(length));
    }
}

constexpr int32_t kFeedChunk = 64 * 1024;

}  // namespace

XMLLoader::XMLLoader(const std::string& fileName, const IntrusivePtr<XMLElement>& root)
    : root_(root ? root : IntrusivePtr<XMLElement>(new XMLElement))
{
    IntrusivePtr<File> file(new File);
    file->Open(fileName, 0);
    source_ = file;
}

XMLLoader::XMLLoader(const IntrusivePtr<BaseFile>& source, const IntrusivePtr<XMLElement>& root)
    : source_(source), root_(root ? root : IntrusivePtr<XMLElement>(new XMLElement))
{
}

std::string XMLLoader::SourceName() const
{
    if (!source_) return std::string();
    if (const auto* file = dynamic_cast<const File*>(source_.get())) return file->GetPath();
    return source_->GetName();
}

IntrusivePtr<XMLElement> XMLLoader::Load(bool replace, bool keepOnError, int32_t codePage)
{
    XMLParseContext context;
    context.codePage = codePage;
    context.current = context.root.get();
    context.filter = &filter_;
    context.maxDepth = maxDepth_;

    XML_Parser parser = XML_ParserCreate(nullptr);  // the document's declaration or UTF-8 decides
    if (!parser) {
        LOG_ERROR << "Failed parsing \"" << SourceName() << "\": " << XML_ErrorString(XML_ERROR_NO_MEMORY)
                  << " at line " << int32_t(0);
        return keepOnError ? root_ : IntrusivePtr<XMLElement>();
    }
    context.parser = parser;
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser, OnCharacterData);

    bool failed = false;
    std::vector<char> chunk;
    bool final = false;
    while (!final && !context.stop) {
        int32_t count = 0;
        if (source_) {
            // Read no further than the end: a memory file logs reads past it.
            const int32_t left = std::max(0, source_->GetSize() - source_->GetPosition());
            const int32_t want = std::min(left, kFeedChunk);
            chunk.resize(static_cast<size_t>(want));
            count = want > 0 ? source_->Read(chunk.data(), want) : 0;
            if (count < 0) count = 0;
            final = count == 0 || count == left;
        } else {
            final = true;
        }
        if (XML_Parse(parser, chunk.data(), count, final ? 1 : 0) == XML_STATUS_ERROR) {
            if (context.tooDeep) {
                failed = true;
                LOG_ERROR << "Failed parsing \"" << SourceName() << "\": elements nested deeper than "
                          << maxDepth_ << " at line "
                          << static_cast<uint64_t>(XML_GetCurrentLineNumber(parser));
                break;
            }
            if (context.stop && XML_GetErrorCode(parser) == XML_ERROR_ABORTED) break;  // stopped on purpose
            failed = true;
            LOG_ERROR << "Failed parsing \"" << SourceName() << "\": " << XML_ErrorString(XML_GetErrorCode(parser))
                      << " at line " << static_cast<uint64_t>(XML_GetCurrentLineNumber(parser));
            break;
        }
    }
    XML_ParserFree(parser);

    if (failed && !keepOnError) return IntrusivePtr<XMLElement>();
    MoveIntoRoot(*context.root, replace);
    return root_;
}

void XMLLoader::MoveIntoRoot(XMLElement& parsed, bool replace)
{
    if (!root_) root_ = new XMLElement;
    if (replace) root_->ClearChildren();
    // Later documents override earlier top-level elements of the same name.
    const XMLElement::Children elements = parsed.GetChildren();
    parsed.ClearChildren();
    for (const XMLElement::Child& element : elements) {
        if (!replace) root_->RemoveChild(element.first);
        root_->AddChild(element.first, element.second);
    }
}
