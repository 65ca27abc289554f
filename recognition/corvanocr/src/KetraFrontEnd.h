// The recognition front end behind the flat interface: one image-quality engine and one
// code-line reader for all channels, the registry of open channels, and the one lock that
// lets a single request at a time reach the two engines, which take one call at a time.
#pragma once

#include <mutex>
#include <set>

#include "RecognitionChannel.h"
#include "corvanocr/KetraRecords.h"
#include "glyptor/GlyptorMain.h"
#include "nimbro/IQAMain.h"

class CKetraFrontEnd {
public:
    // The library's one front end, made at its first use and ended with the library.
    static CKetraFrontEnd& Instance();

    // 0 or 102, as the interface answers.
    int OpenChannel(RecognitionChannel** channel);
    int CloseChannel(RecognitionChannel* channel);
    int OpenRequest(RecognitionChannel* channel, const RecognitionDocument& document);
    int GetResult(RecognitionChannel* channel, RecognitionResult& result);
    // Whether the channel is open.
    bool IsOpen(RecognitionChannel* channel);
    int SetLogCallback(EventLogger::LogCallback callback);

private:
    CKetraFrontEnd() = default;

    std::mutex mutex_;
    CIQAMain iqa_;
    CGlyptorMain glyptor_;
    std::set<RecognitionChannel*> channels_;
};
