/*
 * Keeps a tree in which parents own their children by counted references and children point back
 * with a plain pointer. Each path that drops a child calls Orphan first, so a child held elsewhere
 * is not left pointing at a destroyed parent. Lookups scan the children in order, and FindPath
 * repeats FindChild for each dotted part.
 */
#include "core/XMLElement.h"

#include "core/Log.h"

XMLElement::~XMLElement()
{
    // Tear the tree down without recursion: a document of deeply nested elements
    // would otherwise run the stack out one destructor per level.
    std::vector<IntrusivePtr<XMLElement>> pending;
    for (Child& child : children_) {
        Orphan(*child.second);
        pending.push_back(std::move(child.second));
    }
    children_.clear();
    while (!pending.empty()) {
        IntrusivePtr<XMLElement> element = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means this local reference is the last. The element's children are moved
        // out first, so its own destructor finds none and does not nest.
        if (element->GetRefCount() != 1) continue;  // someone else keeps this subtree
        for (Child& child : element->children_) {
            element->Orphan(*child.second);
            pending.push_back(std::move(child.second));
        }
        element->children_.clear();
    }
}

void XMLElement::Orphan(XMLElement& child) const
{
    // A child since added to another parent points there, and that link must stay.
    if (child.parent_ == this) child.parent_ = nullptr;
}

std::string XMLElement::GetAttribute(const std::string& name) const
{
    const auto it = attributes_.find(name);
    return it == attributes_.end() ? std::string() : it->second;
}

void XMLElement::SetAttributes(const char** attributes)
{
    if (!attributes) return;
    for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2) attributes_[attributes[i]] = attributes[i + 1];
}

void XMLElement::AddChild(const std::string& name, const IntrusivePtr<XMLElement>& child)
{
    if (!child) return;
    children_.emplace_back(name, child);
    child->parent_ = this;
}

bool XMLElement::RemoveChild(const std::string& name)
{
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->first == name) {
            // Must come before erase, which may destroy the child.
            Orphan(*it->second);
            children_.erase(it);
            return true;
        }
    }
    return false;
}

void XMLElement::ClearChildren()
{
    for (Child& child : children_) Orphan(*child.second);
    children_.clear();
}

IntrusivePtr<XMLElement> XMLElement::FindChild(const std::string& name) const
{
    for (const Child& child : children_)
        if (child.first == name) return child.second;
    return IntrusivePtr<XMLElement>();
}

IntrusivePtr<XMLElement> XMLElement::FindPath(const std::string& path) const
{
    const XMLElement* element = this;
    std::string rest = path;
    for (;;) {
        const size_t dot = rest.find('.');
        if (dot == std::string::npos) return element->FindChild(rest);
        const std::string head = rest.substr(0, dot);
        IntrusivePtr<XMLElement> child = element->FindChild(head);
        if (!child) {
            LOG_ERROR << "Resource path " << head << " not found.";
            return IntrusivePtr<XMLElement>();
        }
        rest = rest.substr(dot + 1);
        // The plain pointer outlives the local reference because the parent's list still holds the
        // child.
        element = child.get();
    }
}
