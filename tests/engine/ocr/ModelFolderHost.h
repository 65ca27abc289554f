// An engine host whose engine library lies in a folder of the test's own, beside the neural
// reader and a copy of its model folders ("CorvanOCRParms") that a test may spoil before the
// first device start.
#pragma once

#include <string>
#include <vector>

#include "support/engine/EngineHost.h"

namespace sorvel::test {

// The folder of a copy of the engine library made once per process (a library loaded once
// stays, and only a file of its own makes a folder the engine's), with `libraries` of the
// build folder linked beside it (the others of the USB kit, the simulator and the recognition
// libraries removed) and a fresh copy of the model folders; the engine copy's path.
std::string PrepareEngineFolder(const std::vector<std::string>& libraries);

class ModelFolderHost : public EngineHost {
protected:
    ModelFolderHost();
    ~ModelFolderHost() override;

    // The engine's folder and its model root.
    const std::string& EngineFolder() const { return engineFolder_; }
    std::string ModelRoot() const { return engineFolder_ + "/CorvanOCRParms"; }
    // Changes one byte of a model file (a path under the model root).
    void ChangeModelByte(const std::string& file, long offset = 20);
    // Leaves `library` (a file name of the build folder) out of the engine's folder.
    void RemoveLibrary(const std::string& library);

    // Starts the attached scanner `serial`; the entry's answer.
    uint32_t StartDevice(const char* serial);
    int ShutDownDevice(uint32_t id);

private:
    std::string engineFolder_;
};

}  // namespace sorvel::test
