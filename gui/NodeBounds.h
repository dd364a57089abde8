#pragma once
// The box of a node and its descendants relative to the node.
class SceneNode;

// All 0, and false, when nothing counts.
bool MeasureNode(const SceneNode& node, float& minX, float& minY, float& maxX, float& maxY);
