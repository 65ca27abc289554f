// The library-wide text of the last failure of a filter or colour-space operation. It is set by
// the failing operation and never cleared; a caller that reads it must not run other library
// operations at the same time.
#pragma once

// Null until an operation has failed.
const char* LastImageError();
void SetLastImageError(const char* text);
// Shows the text in a task-modal message box with the caption "Error" and a stop icon; returns
// the button chosen.
int ShowLastImageError();
