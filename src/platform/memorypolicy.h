#pragma once

// Keeps memory that large texts give back for the next large text, instead of
// returning it to the system at once. See memorypolicy.cpp for why.
void KeepFreedMemoryForReuse();
