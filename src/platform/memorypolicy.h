#pragma once

// The program's memory policy, set once at start-up before the application object:
// memory that a large text gives back is kept for the next large text while the user
// works, and returned to the system once the window has been idle for a moment.
// See memorypolicy.cpp for why.
void KeepFreedMemoryForReuse();

// A large text may have been given back: (re)starts the idle countdown after which the
// freed memory is returned to the system. Does nothing without the policy.
void ReturnFreedMemoryWhenIdle();
