// The image-quality side of the reporting (device build). The image-quality thread samples
// images on a recognition context and an image-quality context of its own; with the
// recognition libraries of this build neither starts, so the thread never runs and there are
// no users to count.
#include "common/EventLogger.h"
#include "ocr/IqaEngine.h"
#include "ocr/OcrEngine.h"
#include "snmp/Snmp.h"

int CSnmp::OcrIqaEngineLoad() {
    if (Verbose()) LOG_LINE(0, LOG_CALL, "--CSnmp::OcrIqaEngineLoad(%u,%u)", 0u, samplingInterval_.load());
    if (samplingInterval_ == 0) return 0;
    OcrContext ocr(nullptr);
    if (OCREngineStartUp(ocr) != 0) {
        LOG_LINE(0, LOG_WARN, "--CSnmp could not startup OCR.");
        OCREngineShutDown(ocr);
        return 0;
    }
    LOG_LINE(0, LOG_MESS, "--CSnmp has startup OCR.");
    IqaContext iqa;
    if (IQAEngineStartUp(iqa) != 0) LOG_LINE(0, LOG_WARN, "--CSnmp could not startup IQA.");
    IQAEngineShutDown(iqa);
    OCREngineShutDown(ocr);
    return 0;
}

int CSnmp::OcrIqaEngineUnLoad() {
    LOG_LINE(0, LOG_CALL, "--CSnmp::OcrIqaEngineUnLoad(%u)", 0u);
    LOG_LINE(0, LOG_CALL, "--CSnmp::OcrIqaEngineUnLoad()");
    return 0;
}
