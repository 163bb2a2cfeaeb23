#pragma once

// The one start-up routine of the engine. Every host program calls it before it reads a
// project, so that no host misses a piece: the classes and actions of every library, the
// project script engine and, where there are windows, the action editors. A library added
// later starts here, and the hosts need no change.

enum class TEngineHost {
    Console, // no windows: nothing that edits is registered
    Windows, // the action editors and the programs' window icon too
};

// Later calls add only what an earlier call for another host left out.
void StartEngine(TEngineHost host);
