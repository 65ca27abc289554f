// The request files another program of the workstation leaves for the API (the lock and the
// remote-disconnect file). A file counts only when it is a regular file that belongs to the
// user running the host or to root and that no one else may write: any other local user
// could otherwise lock every scanner or take them all away.
#pragma once

#include <string>

enum class RequestFileState {
    Absent,
    Ignored,  // there, but not trusted (another owner, writable by others, not a regular file)
    Present,
};

// Looks at the file; when it is present and `text` is given, reads at most `maxText` bytes of
// it into `text` (left as it was when the file is empty or cannot be read).
RequestFileState InspectRequestFile(const std::string& path, std::string* text, size_t maxText);
// Deletes the file when it is there; false when it stays.
bool DeleteRequestFile(const std::string& path);
