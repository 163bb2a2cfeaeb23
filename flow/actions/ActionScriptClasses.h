#pragma once

// Declares the flow-control and variable action classes to the project script, each under its
// own class name with its script properties.
void DeclareFlowActionScriptClasses();
