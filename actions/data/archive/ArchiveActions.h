#pragma once

// Registers the zip, unzip, backup, disc-burning, unrar and 7-zip actions in the order of the
// action list.
void RegisterArchiveActions();
