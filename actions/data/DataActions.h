#pragma once

// Registers the network, archive, data, document and picture actions into the class registry
// and the action registry, each group through a routine of its own. The start-up routine
// calls it; later calls do nothing.
void RegisterDataActions();
