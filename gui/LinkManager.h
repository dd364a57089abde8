#pragma once
// The table of link handlers by name: link codes in texts (":" codes) become
// inline objects made by their handler, and a clicked link runs its handler's
// command. It is also the signal of one integer that edit boxes and lists join.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Counted.h"
#include "core/sigslot.h"
#include "gui/TextObject.h"
#include "gui/TextRun.h"

// A link's text: ":" and the handler's name, then each argument after a "|",
// optionally still wrapped in "#{" and "}". False when the text is no command.
bool ParseMarkupCommand(const std::string& text, std::string& name, std::vector<std::string>& arguments);

class LinkHandler : public Counted {
public:
    explicit LinkHandler(int32_t id_) : id(id_) {}
    // The inline object that shows the link, or null.
    virtual IntrusivePtr<TextObject> Make(const std::vector<std::string>& arguments, const TextRun& run) = 0;
    // The link's action.
    virtual bool Execute(const std::vector<std::string>& arguments, int32_t eventId) = 0;

    const int32_t id;
};

class LinkManager : public sigslot::signal1<int32_t> {
public:
    LinkManager();
    ~LinkManager() override;
    LinkManager(const LinkManager&) = delete;
    LinkManager& operator=(const LinkManager&) = delete;

    void RegisterHandler(const std::string& name, const IntrusivePtr<LinkHandler>& handler);
    // The object made for the run (the same one for an equal run), or null.
    IntrusivePtr<TextObject> CreateLink(const TextRun& run);
    // Runs a clicked link's command; false when nothing ran.
    bool Execute(const std::string& command, int32_t eventId);

private:
    std::map<std::string, IntrusivePtr<LinkHandler>> handlers_;
    std::map<TextRun, IntrusivePtr<TextObject>> links_;
};
