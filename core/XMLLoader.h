#pragma once
// Reads an XML document from a stream with the expat parser into a tree of
// XMLElement objects below a root. Several documents can be merged into one root.
// Elements nested deeper than the loader's depth bound (kMaxDepth unless set)
// make the document malformed: the parser would otherwise hold every open
// element of a document that is nothing but start tags.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "core/XMLElement.h"

class XMLLoader : public Counted {
public:
    // Above what a node file may nest before its reader refuses the nodes
    // below (256 levels), far below what a few megabytes of start tags would
    // open. A document from outside sets a bound of its own.
    static constexpr int32_t kMaxDepth = 1024;

    // Decides, as an element starts, whether it is built: its parent as built
    // so far, its name and its depth (1 for a top-level element). A refused
    // element is never built, nor anything inside it, nor its text, so a
    // caller that needs a bounded part of a large document holds only that.
    // The filter may drop children that it built earlier from the parent.
    using ElementFilter = std::function<bool(XMLElement& parent, const std::string& name, int32_t depth)>;

    // The source is the named file, opened for reading; without a root a new empty one is made.
    explicit XMLLoader(const std::string& fileName, const IntrusivePtr<XMLElement>& root = IntrusivePtr<XMLElement>());
    // The source is a stream of the caller's (memory files of downloaded or zipped resources).
    explicit XMLLoader(const IntrusivePtr<BaseFile>& source,
                       const IntrusivePtr<XMLElement>& root = IntrusivePtr<XMLElement>());

    void SetSource(const IntrusivePtr<BaseFile>& source) { source_ = source; }
    void SetRoot(const IntrusivePtr<XMLElement>& root) { root_ = root; }
    const IntrusivePtr<XMLElement>& GetRoot() const { return root_; }
    // Without one (the default) every element is built.
    void SetElementFilter(ElementFilter filter) { filter_ = std::move(filter); }
    // Elements nested deeper than this make the document malformed.
    void SetMaxDepth(int32_t maxDepth) { maxDepth_ = maxDepth; }
    int32_t GetMaxDepth() const { return maxDepth_; }

    // Parses the source from its position to its end. The parsed top-level elements
    // replace the root's children (replace set) or replace only the root's first
    // children of the same names (replace clear). A code page other than 0 converts
    // the text (not the attributes) from UTF-8 into it. Returns the root, or null when
    // the document is malformed and keepOnError is clear (the root is then untouched);
    // with keepOnError the elements parsed before the error are kept.
    virtual IntrusivePtr<XMLElement> Load(bool replace, bool keepOnError, int32_t codePage);

private:
    std::string SourceName() const;
    void MoveIntoRoot(XMLElement& parsed, bool replace);

    IntrusivePtr<BaseFile> source_;
    IntrusivePtr<XMLElement> root_;
    ElementFilter filter_;
    int32_t maxDepth_ = kMaxDepth;
};
