#pragma once
// The node template a GUI event shows, with its name. Copies made by the copy
// constructor own a fresh deep copy of the tree; assignment shares it.
#include <string>

#include "core/Counted.h"
#include "engine/KeyframeNode.h"

class EventData : public Counted {
public:
    EventData(const std::string& name, const KeyframeNodePtr& node) : name_(name), node_(node) {}
    EventData(const EventData& other) : Counted(other), name_(other.name_), node_(other.GetNode()) {}
    EventData& operator=(const EventData& other)
    {
        name_ = other.name_;
        node_ = other.node_;
        return *this;
    }

    const std::string& GetName() const { return name_; }
    // A deep copy of the template (with its prototypes), or null without one.
    KeyframeNodePtr GetNode() const;
    // The template itself.
    const KeyframeNodePtr& GetTemplate() const { return node_; }

private:
    std::string name_;
    KeyframeNodePtr node_;
};
