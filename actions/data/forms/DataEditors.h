#pragma once

// Makes each editor of the network, archive, data, document and picture actions known for its
// action class.
void RegisterDataEditors();
