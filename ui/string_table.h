#pragma once
// The program's string table.

// Registers the strings under their ids (once; later calls do nothing).
void RegisterStringTable();
