#pragma once

// Registers the database actions (ADO, SQLite and the system's own connection kinds, each an
// iterator and a select) in the order of the action list.
void RegisterDbActions();
