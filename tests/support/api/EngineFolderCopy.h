// An engine folder of a test's own for the API library to load its engines from ("EngineFolder").
#pragma once

#include <string>
#include <vector>

namespace sorvel::test {

// Makes `root`/engine beside the libraries built in `built`: copies of the engine libraries named
// in `copied` (an engine's own folder is where it was loaded from, so a link would name the
// build's), links to every other built library and to the recognition data, and nothing named
// in `leftOut`. The folder's path.
std::string EngineFolderCopy(const std::string& root, const std::string& built, const std::vector<std::string>& copied,
                             const std::vector<std::string>& leftOut = {});

}  // namespace sorvel::test
