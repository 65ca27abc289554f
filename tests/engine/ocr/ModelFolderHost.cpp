// The engine host over an engine folder of the test's own.
#include "ModelFolderHost.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/window_messages.h"

namespace fs = std::filesystem;

namespace sorvel::test {

namespace {

constexpr UINT kEventMessage = WM_USER + 7;

}  // namespace

std::string PrepareEngineFolder(const std::vector<std::string>& libraries) {
    static const struct EngineCopy {
        EngineCopy() {
            char name[] = "/tmp/sorvel-ocr-engine-XXXXXX";
            if (mkdtemp(name)) folder = name;
            if (!folder.empty()) fs::copy_file(SORVEL_ENGINE, folder + "/libQnEngine.so");
        }
        ~EngineCopy() {
            std::error_code ignored;
            if (!folder.empty()) fs::remove_all(folder, ignored);
        }
        std::string folder;
    } copy;
    const fs::path built = fs::path(SORVEL_ENGINE).parent_path();
    for (const char* library : {"libwd_utils.so", "libsorvel_sim.so", "libVarnek.so", "libCorvanOCR.so"})
        fs::remove(copy.folder + "/" + library);
    for (const std::string& library : libraries) fs::create_symlink(built / library, copy.folder + "/" + library);
    fs::remove_all(copy.folder + "/CorvanOCRParms");
    fs::copy(built / "CorvanOCRParms", copy.folder + "/CorvanOCRParms", fs::copy_options::recursive);
    return copy.folder + "/libQnEngine.so";
}

ModelFolderHost::ModelFolderHost() {
    enginePath_ = PrepareEngineFolder({"libwd_utils.so", "libsorvel_sim.so", "libVarnek.so"});
    engineFolder_ = fs::path(enginePath_).parent_path().string();
}

ModelFolderHost::~ModelFolderHost() { Unload(); }

void ModelFolderHost::ChangeModelByte(const std::string& file, long offset) {
    std::fstream stream(ModelRoot() + "/" + file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(stream) << file;
    stream.seekg(offset);
    const int byte = stream.get();
    stream.seekp(offset);
    stream.put(byte == '1' ? '2' : '1');
}

void ModelFolderHost::RemoveLibrary(const std::string& library) { fs::remove(engineFolder_ + "/" + library); }

uint32_t ModelFolderHost::StartDevice(const char* serial) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%s", serial);
    return Entry<decltype(&devfunc029)>("devfunc029")(text, nullptr, kEventMessage);
}

int ModelFolderHost::ShutDownDevice(uint32_t id) { return Entry<decltype(&devfunc030)>("devfunc030")(id); }

}  // namespace sorvel::test
