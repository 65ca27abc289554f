// Debug dumps of the compression thread under the configured dump folder.
#include "compression/DebugDumps.h"

#include <cstdarg>
#include <cstring>

#include "imaging/Dib.h"

namespace compression {

int SaveDibToBmpFile(const BYTE* dib, const char* path, const BYTE* pixels) {
    if (!dib || !path) return 0;
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    if (header.bitCount == 0 || header.bitCount > 32) return 0;
    const size_t infoBytes = imaging::kDibHeaderSize + imaging::PaletteSize(header.bitCount);
    const size_t dibBytes = infoBytes + header.imageSize;
    TraceFile file(std::fopen(path, "wb"));
    if (!file) return 0;
    BYTE fileHeader[imaging::kBmpFileHeaderSize] = {'B', 'M'};
    const uint32_t fileSize = uint32_t(imaging::kBmpFileHeaderSize + dibBytes);
    const uint32_t pixelOffset = uint32_t(imaging::kBmpFileHeaderSize + infoBytes);
    std::memcpy(fileHeader + 2, &fileSize, 4);
    std::memcpy(fileHeader + 10, &pixelOffset, 4);
    if (!pixels) pixels = dib + infoBytes;
    return std::fwrite(fileHeader, 1, sizeof fileHeader, file.get()) == sizeof fileHeader &&
           std::fwrite(dib, 1, infoBytes, file.get()) == infoBytes &&
           std::fwrite(pixels, 1, header.imageSize, file.get()) == header.imageSize;
}

int CDebugDumps::SetImageDumpFolder(int enable, const char* folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enable) {
        errorDumps_ = 0;
        folder_.clear();
        return 1;
    }
    if (!folder) return 0;
    const size_t length = std::strlen(folder);
    // A relative folder would put dumps under whatever the current folder is.
    if (length > kMaxDumpFolder || (length > 0 && folder[0] != '/')) return 0;
    folder_ = folder;
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    errorDumps_ = 1;
    return 1;
}

void CDebugDumps::SetSettings(const DumpSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

DumpSettings CDebugDumps::Settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

bool CDebugDumps::ErrorDumpsOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errorDumps_ && !folder_.empty();
}

bool CDebugDumps::CropDumpsOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.saveCroppedImage && !folder_.empty();
}

bool CDebugDumps::AnticopyDumpsOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.saveAntiCopyImage && !folder_.empty();
}

bool CDebugDumps::NativeDumpsOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.saveNativeImage && !folder_.empty();
}

std::string CDebugDumps::PathOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return folder_.empty() ? std::string() : folder_ + name;
}

void CDebugDumps::DumpErrorImage(const BYTE* dib, const std::string& name) const {
    if (ErrorDumpsOn()) SaveDibToBmpFile(dib, PathOf(name).c_str());
}

void CDebugDumps::DumpCropImage(const BYTE* dib, const std::string& name) const {
    if (CropDumpsOn()) SaveDibToBmpFile(dib, PathOf(name).c_str());
}

void CDebugDumps::DumpAnticopyImage(const BYTE* dib, const std::string& name) const {
    if (AnticopyDumpsOn()) SaveDibToBmpFile(dib, PathOf(name).c_str());
}

void CDebugDumps::DumpFilteredImage(const BYTE* dib, const std::string& name) const {
    bool on = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        on = settings_.saveFilteredImage && !folder_.empty();
    }
    if (on) SaveDibToBmpFile(dib, PathOf(name).c_str());
}

void CDebugDumps::DumpNativeImage(const BYTE* dib, const std::string& name, const BYTE* pixels) const {
    if (NativeDumpsOn()) SaveDibToBmpFile(dib, PathOf(name).c_str(), pixels);
}

TraceFile CDebugDumps::OpenCropTrace(const std::string& name) const {
    if (!CropDumpsOn()) return nullptr;
    return TraceFile(std::fopen(PathOf(name).c_str(), "w"));
}

void CDebugDumps::AppendCodelineDebug(const char* magnetic, const char* optical, const char* combined) const {
    if (!Settings().codelineDebug) return;
    const std::string path = PathOf("rv_micr_debug.log");
    if (path.empty()) return;
    TraceFile file(std::fopen(path.c_str(), "a"));
    if (!file) return;
    std::fprintf(file.get(), "MICR: %s\nMOCR: %s\nMIOC: %s\n", magnetic ? magnetic : "", optical ? optical : "",
                 combined ? combined : "");
}

std::string DumpName(const char* format, ...) {
    char name[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(name, sizeof name, format, arguments);
    va_end(arguments);
    return name;
}

}  // namespace compression
