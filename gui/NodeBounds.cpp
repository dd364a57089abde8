/*
 * Reads a node's bounds and turns an inverted box into zeros and false; a box of zero size still
 * counts.
 */
#include "gui/NodeBounds.h"

#include "engine/SceneNode.h"

bool MeasureNode(const SceneNode& node, float& minX, float& minY, float& maxX, float& maxY)
{
    Vector2 lt, rb;
    node.GetBounds(lt, rb, true, false);
    if (rb.x < lt.x || rb.y < lt.y) {
        minX = minY = maxX = maxY = 0;
        return false;
    }
    minX = lt.x;
    minY = lt.y;
    maxX = rb.x;
    maxY = rb.y;
    return true;
}
