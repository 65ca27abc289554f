// A file dialog as the settings pages ask for one: the program shows a Qt dialog, tests answer
// from a script. The path chosen is used as it is (opened, written), never put into a command.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace demo {

struct FileDialogRequest {
    bool save = false;      // a save dialog (asks before overwriting), else an open dialog
    std::string title;      // empty: the dialog's own
    std::string folder;     // where it starts
    std::string fileName;   // the initial name
    std::string filter;     // "Description(*.ext)"
    std::string extension;  // added to a name typed without one
};

// The chosen path, or nothing for Cancel.
using FileDialog = std::function<std::optional<std::string>(const FileDialogRequest&)>;

}  // namespace demo
