// The one log writer of the system: every module that logs carries its own copy, and all of
// them append to the shared log file under one named mutex.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

class FileRotator;

// The kind of a log line.
enum LogKind : int {
    LOG_NONE = 0,
    LOG_CALL = 1,
    LOG_ERROR = 2,
    LOG_EVENT = 3,
    LOG_RETURN = 4,
    LOG_MESS = 5,
    LOG_EXCALL = 6,
    LOG_EXCEPT = 7,
    LOG_WARN = 8,
    LOG_TRACE = 9,
};

class EventLogger {
public:
    // Output flags.
    static constexpr uint32_t kOutputFile = 1;
    static constexpr uint32_t kOutputStdout = 2;
    static constexpr uint32_t kOutputStderr = 4;
    static constexpr uint32_t kOutputDebugger = 8;

    static constexpr size_t kLineSize = 20000;

    // The host's log callback: one terminated text per line.
    using LogCallback = void (*)(const char* line);

    // Reads "LOGF.DATA" beside the shared log; the output flags to use: 8 without the file,
    // 1 with it.
    static uint32_t ReadLogSettings();
    // Creates the module's logger when there is none; either way refreshes the viewer state.
    static EventLogger* Create(const char* path, uint32_t outputFlags, uint32_t viewerMode = 0);
    // The module's logger, created with `outputFlags` and the default path when there is none.
    static EventLogger* GetInstance(uint32_t outputFlags);
    static bool IsCreated();
    // Destroys the module's logger.
    static void Destroy();

    static void SetLogCallback(LogCallback callback);
    static LogCallback GetLogCallback();

    // "<common data folder>/Corvan/SorvelAPI.LOG".
    static std::string DefaultLogPath();
    // "<common data folder>/Corvan/LOGF.DATA".
    static std::string SettingsPath();

    // Writes one line; returns 1.
    int Print(const char* sourceFile, int sourceLine, uint32_t serialNumber, int kind, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    int VPrint(const char* sourceFile, int sourceLine, uint32_t serialNumber, int kind, const char* format,
               va_list args);

    ~EventLogger();
    EventLogger(const EventLogger&) = delete;
    EventLogger& operator=(const EventLogger&) = delete;

private:
    EventLogger(const char* path, uint32_t outputFlags, uint32_t viewerMode);
    void RefreshViewer();
    // Takes the named mutex within a bounded time; false when it could not be had.
    bool LockShared();
    void WriteLine(size_t length);

    DWORD lastViewerCheck_ = 0;
    std::atomic<bool> viewerPresent_{false};
    uint32_t viewerMode_;
    uint32_t outputFlags_;
    int plainFd_ = -1;
    std::unique_ptr<FileRotator> rotator_;
    std::atomic<LogCallback> callback_{nullptr};
    HANDLE mutex_ = nullptr;
    std::atomic<bool> contended_{false};  // the last wait for the named mutex ran out (any thread)
    std::mutex bufferMutex_;              // the buffers below, whatever the named mutex did
    char line_[kLineSize];
    char callbackLine_[kLineSize];
};

// Writes one log line of this source file through the module's logger, if it has one.
#define LOG_LINE(serial, kind, ...)                                                              \
    do {                                                                                         \
        if (EventLogger* sorvelLogger_ = EventLogger::GetInstance(EventLogger::kOutputDebugger)) \
            sorvelLogger_->Print(__FILE__, __LINE__, (serial), (kind), __VA_ARGS__);             \
    } while (0)
