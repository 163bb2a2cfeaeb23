#pragma once

// Registers the file, system and build-tool actions, in the system's fixed order, into the
// class registry and the action registry. The start-up routine calls it; later calls do
// nothing.
void RegisterSystemActions();
