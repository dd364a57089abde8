#pragma once
// The callbacks a widget installs on the components it builds: each passes the
// event's id, the component and the position on to the widget that the
// component's user data names. The widget is held while it handles the event,
// which may release it.
#include <cstdint>

#include "gui/GUIComponent.h"

template <class Widget, int32_t Id>
void ForwardToWidget(const GUIComponentPtr& component, int32_t x, int32_t y)
{
    Widget* widget = static_cast<Widget*>(component->GetUserData());
    if (!widget) return;
    const IntrusivePtr<Widget> hold(widget);
    widget->OnComponentEvent(Id, *component, x, y);
}

// Routes the listed events of the component to its widget.
template <class Widget, int32_t... Ids>
void RouteEventsToWidget(GUIComponent& component)
{
    (component.SetEventCallback(Ids, &ForwardToWidget<Widget, Ids>), ...);
}

// The change callback of a scroll bar a widget embeds (the bar's owner): the
// widget follows the bar's value.
template <class Widget, class Bar>
void ForwardScrollBarChange(const IntrusivePtr<Bar>& bar)
{
    if (Widget* widget = static_cast<Widget*>(bar->GetOwner())) widget->OnScrollBarChange();
}
