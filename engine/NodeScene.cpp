/*
 * Holds the current scene's pointer without owning it, null until SetExisting.
 */
#include "engine/NodeScene.h"

namespace {
NodeScene* existingScene = nullptr;
}

NodeScene* NodeScene::Existing() { return existingScene; }

void NodeScene::SetExisting(NodeScene* scene) { existingScene = scene; }
