#pragma once

// Registers the picture kinds by extension, then the resize, watermark, acquire and capture
// actions, in the order of the action list.
void RegisterPictureActions();
