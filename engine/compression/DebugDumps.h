// The compression thread's debug output: image dumps and trace files, written only under a
// configured dump folder (never the current folder), the error dumps when enabled, the crop,
// deskew, anticopy and UV dumps when their engine settings ask, the code-line debug file
// only when its own setting asks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

namespace compression {

// The engine settings that switch the debug dumps on (all off by default).
struct DumpSettings {
    bool saveCroppedImage = false;   // crop, deskew and UV dumps and the crop trace
    bool saveAntiCopyImage = false;  // the anticopy result
    bool codelineDebug = false;      // code lines appended to the code-line debug file
    bool saveNativeImage = false;    // each side's native lines and their turn, as read
    bool saveFilteredImage = false;  // each side's cropped image after its spot-noise filter
};

// Longest dump folder accepted, without its closing separator.
inline constexpr size_t kMaxDumpFolder = 998;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TraceFile = std::unique_ptr<std::FILE, FileCloser>;

// Writes a 14-byte BMP file header and the packed DIB (header, palette, image size bytes) to a
// new file; nothing for a null argument or a file that cannot be created. 1 when written.
// With `pixels` the image bytes are taken from there instead of behind the palette.
int SaveDibToBmpFile(const BYTE* dib, const char* path, const BYTE* pixels = nullptr);

class CDebugDumps {
public:
    // Enable set: takes an absolute folder of at most kMaxDumpFolder characters (else 0 and
    // nothing changes) and adds its closing separator; enable 0 turns the error dumps off and
    // empties the folder. 1 otherwise.
    int SetImageDumpFolder(int enable, const char* folder);
    void SetSettings(const DumpSettings& settings);
    DumpSettings Settings() const;

    bool ErrorDumpsOn() const;
    bool CropDumpsOn() const;
    bool AnticopyDumpsOn() const;
    bool NativeDumpsOn() const;

    // The dump folder's path of a file name; empty without a folder.
    std::string PathOf(const std::string& name) const;
    // The error dump of an image (ErrCrop, ErrDIB ...), when error dumps are on.
    void DumpErrorImage(const BYTE* dib, const std::string& name) const;
    // A crop, deskew or UV dump, when those are on.
    void DumpCropImage(const BYTE* dib, const std::string& name) const;
    void DumpAnticopyImage(const BYTE* dib, const std::string& name) const;
    void DumpFilteredImage(const BYTE* dib, const std::string& name) const;
    // A side's image as read (its pixels, when given, apart from its header), when native dumps are on.
    void DumpNativeImage(const BYTE* dib, const std::string& name, const BYTE* pixels = nullptr) const;
    // A new crop trace file (truncated), or null when crop dumps are off.
    TraceFile OpenCropTrace(const std::string& name) const;
    // Appends the three code lines to "rv_micr_debug.log", only with the code-line debug
    // setting and a folder.
    void AppendCodelineDebug(const char* magnetic, const char* optical, const char* combined) const;

private:
    mutable std::mutex mutex_;
    int errorDumps_ = 1;
    std::string folder_;  // empty: no dumps at all
    DumpSettings settings_;
};

// A name formatted like the dump names ("%sErrCrop%s%06d.bmp" without the folder's %s).
std::string DumpName(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace compression
