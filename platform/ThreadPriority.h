#pragma once
// Raises the calling thread to the highest priority the system grants it without special rights.
// Returns false when nothing could be raised; that is no error.
bool RaiseCurrentThreadPriority();
