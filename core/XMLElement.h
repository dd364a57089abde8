#pragma once
// One parsed XML element: its child elements in document order (each stored with
// its element name, names may repeat), its attributes by name and its text.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/Counted.h"

class XMLElement : public Counted {
public:
    using Child = std::pair<std::string, IntrusivePtr<XMLElement>>;
    using Children = std::vector<Child>;
    using Attributes = std::map<std::string, std::string>;

    XMLElement() = default;
    XMLElement(const XMLElement&) = delete;
    XMLElement& operator=(const XMLElement&) = delete;
    ~XMLElement() override;

    // The value of an attribute, or "" when it is absent.
    std::string GetAttribute(const std::string& name) const;
    bool HasAttribute(const std::string& name) const { return attributes_.count(name) != 0; }
    // Stores expat's null-terminated name/value array; a repeated name keeps the last value.
    void SetAttributes(const char** attributes);
    void SetAttribute(const std::string& name, const std::string& value) { attributes_[name] = value; }
    const Attributes& GetAttributes() const { return attributes_; }

    // Appends the pair to the children and makes this element the child's parent.
    void AddChild(const std::string& name, const IntrusivePtr<XMLElement>& child);
    // Removes the first child of that name; false when there is none.
    bool RemoveChild(const std::string& name);
    void ClearChildren();
    const Children& GetChildren() const { return children_; }
    // The first child of that name, or null.
    IntrusivePtr<XMLElement> FindChild(const std::string& name) const;
    // The element reached by following a dotted path of child names (the first
    // child of each name), or null. A missing element on the way logs an error;
    // a missing last element does not.
    IntrusivePtr<XMLElement> FindPath(const std::string& path) const;

    const std::string& GetText() const { return text_; }
    void AppendText(const char* bytes, size_t length) { text_.append(bytes, length); }
    void SetText(const std::string& text) { text_ = text; }

    // Null for a root, and for an element whose parent let go of it.
    XMLElement* GetParent() const { return parent_; }

private:
    void Orphan(XMLElement& child) const;

    Children children_;
    Attributes attributes_;
    std::string text_;
    XMLElement* parent_ = nullptr;
};
