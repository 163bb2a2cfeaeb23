#pragma once

// Registers the flow-control and variable actions, in the system's fixed order, into the
// class registry and the action registry. Programs call it at start; later calls do nothing.
void RegisterFlowActions();
