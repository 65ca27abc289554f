// The exported functions of libVarnek.so over the session table, every one but the four that
// touch no shared state under the library's one recursive call lock. No exception leaves them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "Binarisation.h"
#include "MyBitmap.h"
#include "OcrMng.h"
#include "varnek/VarnekApi.h"

using namespace varnek;

namespace {

constexpr int kDone = 0;
constexpr int kNoSession = 2;
constexpr int kUnusableImage = 3;
constexpr int kNoMemory = 4;
constexpr int kUnresolved = 5;
constexpr int kNoNetwork = 6;
constexpr int kNoModel = 7;
constexpr int kFromHeader = 5;

// The lock and the table live as long as the library is loaded.
std::recursive_mutex gCallLock;
COcrMng gSessions;

// A text of a caller: at most `length` characters, ending early at a zero.
std::string CallerText(const char* text, int length) {
    if (!text || length <= 0) return {};
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

void Zero(char* out, int size) {
    if (out && size > 0) std::memset(out, 0, static_cast<size_t>(size));
}

// Zeroes the buffer and copies as much of the text as fits with its terminating zero.
void CopyText(const std::string& text, char* out, int size) {
    Zero(out, size);
    if (out && size > 0) std::memcpy(out, text.data(), std::min(text.size(), static_cast<size_t>(size - 1)));
}

int ResolutionCode(int dpi) {
    switch (dpi) {
        case 100: return 0;
        case 200: return 1;
        case 300: return 2;
        case 600: return 3;
        default: return kFromHeader;
    }
}

// Reads a matrix; `owned` when the caller gives up its own copy (a bitmap's pixels).
int ReadMatrix(int handle, int area, cv::Mat* matrix, bool owned, int resolution, bool upsideDown, char* out,
               int size) {
    if (resolution == kFromHeader) return kUnresolved;
    COcr* reader = gSessions.Reader(handle);
    if (!reader) return kNoSession;
    if (!matrix || matrix->empty() || matrix->type() != CV_8UC1) return kUnusableImage;
    if (!reader->HasNetwork(resolution)) return kNoNetwork;
    if (owned) reader->TakeImage(std::move(*matrix));
    else reader->SetImage(*matrix);
    if (resolution != reader->GetDpiCode()) reader->SetDpiCode(resolution);
    if (reader->Read(upsideDown, area)) CopyText(reader->GetTextArea(area), out, size);
    return kDone;
}

// The answer for an exception met in a read: the read did not happen.
int Failure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kUnusableImage;
    }
}

int ReadBitmap(int handle, int area, CMyBitmap& bitmap, int resolution, bool upsideDown, char* out, int size) {
    cv::Mat matrix;
    if (bitmap.ToMat(matrix) != 0) return kUnusableImage;
    if (resolution == kFromHeader) resolution = ResolutionCode(bitmap.GetDpi());
    return ReadMatrix(handle, area, &matrix, true, resolution, upsideDown, out, size);
}

// Where the diagnostic images of a read may go: under the folder that SORVEL_VARNEK_DUMP_DIR
// names, and only there. Nothing without that setting.
std::optional<std::filesystem::path> DumpFolder(const char* requested) {
    const char* root = std::getenv("SORVEL_VARNEK_DUMP_DIR");
    if (!root || !*root || !requested || !*requested) return std::nullopt;
    const std::filesystem::path base = std::filesystem::path(root).lexically_normal();
    std::filesystem::path folder = std::filesystem::path(requested);
    if (folder.is_relative()) folder = base / folder;
    folder = folder.lexically_normal();
    const std::filesystem::path inside = folder.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return folder;
}

}  // namespace

extern "C" {

int ocr_open_session(int font) {
    std::lock_guard lock(gCallLock);
    return gSessions.Open(font);
}

void ocr_close_session(int handle) {
    std::lock_guard lock(gCallLock);
    gSessions.Close(handle);
}

int ocr_get_session_type(int handle) {
    std::lock_guard lock(gCallLock);
    const COcrEngine* session = gSessions.Find(handle);
    return session ? session->type : 0;
}

int ocr_set_config_folder(int handle, const char* folder, int length) {
    std::lock_guard lock(gCallLock);
    try {
        COcr* reader = gSessions.Reader(handle);
        if (!reader) return kNoSession;
        if (reader->models_set) return kDone;
        return reader->SetConfigFolder(CallerText(folder, length)) ? kDone : kNoModel;
    } catch (...) {
        return kNoModel;
    }
}

int ocr_set_rejected_char(int handle, char reject) {
    std::lock_guard lock(gCallLock);
    COcr* reader = gSessions.Reader(handle);
    if (!reader) return kNoSession;
    reader->reject_char = reject;
    return kDone;
}

int ocr_set_space_settings(int handle, int setting) {
    std::lock_guard lock(gCallLock);
    COcr* reader = gSessions.Reader(handle);
    if (!reader) return kNoSession;
    reader->SetSpaceSetting(setting);
    return kDone;
}

int ocr_get_space_settings(int handle) {
    std::lock_guard lock(gCallLock);
    const COcr* reader = gSessions.Reader(handle);
    return reader ? reader->GetSpaceSetting() : 2;
}

int ocr_add_rect_text(int handle, int x, int y, int width, int height) {
    std::lock_guard lock(gCallLock);
    try {
        COcr* reader = gSessions.Reader(handle);
        return reader ? reader->AddRectText(x, y, width, height) : -1;
    } catch (...) {
        return -1;
    }
}

int ocr_add_rect_text_ex(int handle, int height, int width, int left, int right, int top, int bottom) {
    std::lock_guard lock(gCallLock);
    try {
        COcr* reader = gSessions.Reader(handle);
        return reader ? reader->AddRectTextEx(height, width, left, right, top, bottom) : -1;
    } catch (...) {
        return -1;
    }
}

int ocr_reset_rect_text(int handle) {
    std::lock_guard lock(gCallLock);
    if (COcr* reader = gSessions.Reader(handle)) reader->ResetRectText();
    return 1;
}

int ocr_read_from_bitmap(int handle, int area, unsigned char* bitmap, int length, unsigned char info_header_only,
                         int resolution, unsigned char upside_down, char* out, int out_size) {
    std::lock_guard lock(gCallLock);
    Zero(out, out_size);
    try {
        CMyBitmap wrapped;
        wrapped.Attach(bitmap, length, info_header_only != 0);
        return ReadBitmap(handle, area, wrapped, resolution, upside_down != 0, out, out_size);
    } catch (...) {
        return Failure(std::current_exception());
    }
}

int ocr_read_from_file(int handle, int area, const char* path, int length, int resolution, unsigned char upside_down,
                       char* out, int out_size) {
    std::lock_guard lock(gCallLock);
    Zero(out, out_size);
    std::string file;
    try {
        file = CallerText(path, length);
    } catch (...) {
        return kNoMemory;
    }
    try {
        CMyBitmap bitmap;
        if (bitmap.ReadFile(file) != 0) return kUnusableImage;
        return ReadBitmap(handle, area, bitmap, resolution, upside_down != 0, out, out_size);
    } catch (...) {
        return Failure(std::current_exception());
    }
}

int ocr_read_from_mat(int handle, int area, const void* matrix, int resolution, unsigned char upside_down, char* out,
                      int out_size) {
    std::lock_guard lock(gCallLock);
    try {
        cv::Mat* image = const_cast<cv::Mat*>(static_cast<const cv::Mat*>(matrix));  // copied, never changed
        return ReadMatrix(handle, area, image, false, resolution, upside_down != 0, out, out_size);
    } catch (...) {
        return Failure(std::current_exception());
    }
}

int ocr_get_text_area(int handle, int area, char* out, int out_size) {
    std::lock_guard lock(gCallLock);
    try {
        const COcr* reader = gSessions.Reader(handle);
        if (!reader) return kNoSession;
        CopyText(reader->GetTextArea(area), out, out_size);
        return kDone;
    } catch (...) {
        return kNoMemory;
    }
}

void ocr_save_chars(int handle, const char* folder) {
    std::lock_guard lock(gCallLock);
    try {
        COcr* reader = gSessions.Reader(handle);
        const std::optional<std::filesystem::path> where = DumpFolder(folder);
        if (reader && where) reader->SaveChars(where->string());
    } catch (...) {
        // The dump is for diagnosis only: nothing is reported.
    }
}

int ocr_get_scores(void) { return 1; }

const char* ocr_get_version(void) { return "1.0.0 XPlatform"; }

int sauvola_bin(void* matrix, int window, double k, double r) {
    try {
        auto* image = static_cast<cv::Mat*>(matrix);
        if (image && image->type() == CV_8UC1) SauvolaThreshold(*image, window, k, r);
    } catch (...) {
        // The matrix stays as it was.
    }
    return 1;
}

int sauvola_bin_bitmap(unsigned char* bitmap, int length, unsigned char info_header_only, unsigned char* out,
                       int /*reserved*/, int window, double k, double r) {
    try {
        CMyBitmap wrapped;
        wrapped.Attach(bitmap, length, info_header_only != 0);
        std::unique_ptr<CMyBitmap> copy;
        if (out) {
            copy = wrapped.Clone();
            if (!copy || !copy->GetData()) return 0;
        }
        CMyBitmap& target = copy ? *copy : wrapped;
        cv::Mat image;
        if (target.ToMat(image) == 0) {
            SauvolaThreshold(image, window, k, r);
            target.FromMat(image);
        }
        if (copy) std::memcpy(out, copy->GetData(), copy->GetSize());
    } catch (...) {
        // The bitmaps stay as they were.
    }
    return 0;
}

}  // extern "C"
