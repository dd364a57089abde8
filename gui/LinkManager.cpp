/*
 * Turns link codes into inline objects and clicks into handler calls. Both CreateLink and Execute
 * parse their text with ParseMarkupCommand and look the name up among the registered handlers, so
 * a handler must be registered before its links are used. Objects made for a run are kept and
 * shared by equal runs.
 */
#include "gui/LinkManager.h"

#include "core/Log.h"

bool ParseMarkupCommand(const std::string& text, std::string& name, std::vector<std::string>& arguments)
{
    name.clear();
    arguments.clear();
    if (text.size() < 2) return false;
    std::string command = text;
    if (command.back() == '}') command.pop_back();
    // The closing bar ends the last piece like the others, so the finds below always succeed.
    // "#{:item|5|7}" becomes "#{:item|5|7|", which gives the name "item" and the arguments "5" and
    // "7".
    if (command.empty() || command.back() != '|') command += '|';
    const size_t colon = command.find(':');
    const size_t bar = command.find('|');
    if (colon == std::string::npos || bar < colon) return false;
    name = command.substr(colon + 1, bar - colon - 1);
    for (size_t start = bar + 1; start < command.size();) {
        const size_t next = command.find('|', start);
        arguments.push_back(command.substr(start, next - start));
        start = next + 1;
    }
    return true;
}

LinkManager::LinkManager() { LOG_INFO << "LinkManager::LinkManager"; }

LinkManager::~LinkManager() { LOG_INFO << "LinkManager::~LinkManager"; }

void LinkManager::RegisterHandler(const std::string& name, const IntrusivePtr<LinkHandler>& handler)
{
    handlers_[name] = handler;
}

IntrusivePtr<TextObject> LinkManager::CreateLink(const TextRun& run)
{
    const auto known = links_.find(run);
    if (known != links_.end()) return known->second;
    std::string name;
    std::vector<std::string> arguments;
    // Failures aren't stored in links_, so the same run can succeed later, once its handler is
    // registered.
    if (!ParseMarkupCommand(run.text, name, arguments)) return IntrusivePtr<TextObject>();
    const auto handler = handlers_.find(name);
    if (handler == handlers_.end()) return IntrusivePtr<TextObject>();
    IntrusivePtr<TextObject> object = handler->second->Make(arguments, run);
    if (!object) return object;
    object->linkId = handler->second->id;
    links_[run] = object;
    return object;
}

bool LinkManager::Execute(const std::string& command, int32_t eventId)
{
    std::string name;
    std::vector<std::string> arguments;
    if (!ParseMarkupCommand(command, name, arguments)) return false;
    const auto handler = handlers_.find(name);
    if (handler == handlers_.end()) return false;
    return handler->second->Execute(arguments, eventId);
}
