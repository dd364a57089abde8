/*
 * Gives each caller its own clone, cast back from the base type.
 */
#include "engine/EventData.h"

KeyframeNodePtr EventData::GetNode() const
{
    if (!node_) return KeyframeNodePtr();
    return IntrusivePtrCast<KeyframeNode>(node_->Clone(true));
}
