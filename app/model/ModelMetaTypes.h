#pragma once

// Registers the types that cross threads in queued signals, below the shell:
// the command and answer records and their codes, the relay state, and the
// device model's priorities, authorizations, connection types, compare
// results and structure and menu pointers. Safe to call more than once.
void registerModelMetaTypes();
