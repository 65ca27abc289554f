// The channels of the recognition interface and its requests, one at a time.
#include "KetraFrontEnd.h"

#include <new>

#include "CodelineRequest.h"
#include "ImageQualityRequest.h"
#include "corvanocr/KetraRC.h"

CKetraFrontEnd& CKetraFrontEnd::Instance() {
    static CKetraFrontEnd frontEnd;
    return frontEnd;
}

bool CKetraFrontEnd::IsOpen(RecognitionChannel* channel) {
    std::lock_guard lock(mutex_);
    return channels_.count(channel) != 0;
}

int CKetraFrontEnd::OpenChannel(RecognitionChannel** channel) {
    *channel = nullptr;
    std::lock_guard lock(mutex_);
    uint32_t iqaSession = 0;
    unsigned glyptorSession = 0;
    if (iqa_.OpenSession(&iqaSession) != IQA_SUCCESS) return kKetraFailed;
    // A session opened for a channel that cannot be made is closed again.
    if (glyptor_.OpenSession(&glyptorSession) != Glyptor_SUCCESS) {
        iqa_.CloseSession(iqaSession);
        return kKetraFailed;
    }
    auto* opened = new (std::nothrow) RecognitionChannel;
    if (!opened) {
        iqa_.CloseSession(iqaSession);
        glyptor_.CloseSession(glyptorSession);
        return kKetraFailed;
    }
    opened->iqaSession = iqaSession;
    opened->glyptorSession = glyptorSession;
    channels_.insert(opened);
    *channel = opened;
    return kKetraOk;
}

int CKetraFrontEnd::CloseChannel(RecognitionChannel* channel) {
    std::lock_guard lock(mutex_);
    if (channels_.erase(channel) == 0) return kKetraFailed;
    // Both sessions are closed and the channel freed, whatever either close answers: a channel
    // that is out of the registry can never be used again.
    const bool iqaClosed = iqa_.CloseSession(channel->iqaSession) == IQA_SUCCESS;
    const bool glyptorClosed = glyptor_.CloseSession(channel->glyptorSession) == Glyptor_SUCCESS;
    delete channel;
    return iqaClosed && glyptorClosed ? kKetraOk : kKetraFailed;
}

int CKetraFrontEnd::OpenRequest(RecognitionChannel* channel, const RecognitionDocument& document) {
    std::lock_guard lock(mutex_);
    if (channels_.count(channel) == 0) return kKetraFailed;
    bool imageQuality = true, codeline = true;
    const bool evaluate = document.imageQuality.enable == kKetraOn;
    if (evaluate) imageQuality = ConfigureImageQuality(iqa_, channel->iqaSession, document);
    const bool read = document.ocrRequest == 1 || document.codelineRequest == 1;
    if (read) codeline = ConfigureCodeline(glyptor_, channel->glyptorSession, document);
    if (evaluate && imageQuality) imageQuality = EvaluateImageQuality(iqa_, channel->iqaSession, document);
    if (read && codeline) codeline = ReadCodeline(glyptor_, *channel, document);
    return imageQuality && codeline ? kKetraOk : kKetraFailed;
}

int CKetraFrontEnd::GetResult(RecognitionChannel* channel, RecognitionResult& result) {
    std::lock_guard lock(mutex_);
    if (channels_.count(channel) == 0) return kKetraFailed;
    const bool imageQuality = CollectImageQuality(iqa_, channel->iqaSession, result);
    const bool codeline = CollectCodeline(glyptor_, *channel, result);
    return imageQuality && codeline ? kKetraOk : kKetraFailed;
}

int CKetraFrontEnd::SetLogCallback(EventLogger::LogCallback callback) {
    std::lock_guard lock(mutex_);
    return glyptor_.SetLogCallback(callback);
}
