#pragma once

// The TV scene is one painted widget. For a screen reader it has a child of its own, the ticker strip,
// whose name is the ticker's whole text. Called by every scene; installs the interfaces once.
void installTvSceneAccessibility();
