#pragma once

// Makes each editor of the file, system and build-tool actions known for its action class.
void RegisterSystemEditors();
