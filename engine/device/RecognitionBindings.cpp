// Binding the outside libraries, and the start and end of the recognition contexts.
#include "device/RecognitionBindings.h"

#include "ocr/IqaEngine.h"
#include "ocr/OcrEngine.h"
#include "settings/RecognitionGlue.h"
#include "settings/RegistryParams.h"

void CRecognitionBindings::BindLibraries(const EngineServices& services, uint32_t logSerial, bool serialGiven,
                                         COutsideLibraries::LibrarySet libraries) {
    libraries_.Bind(services.engineFolder, logSerial, serialGiven, EventLogger::GetLogCallback(), libraries);
}

void CRecognitionBindings::StartContexts(const EngineServices& services, uint32_t logSerial, const char* serialText) {
    const RegistryParams* params = services.params;
    const std::string tablePath = params ? params->ConfigPath.Get() : std::string();
    ocr_ = std::make_unique<OcrContext>(OCRKetraIdentification());
    ocr_->logSerial = logSerial;
    const std::string libraries = params ? params->LibraryPath.Get() : std::string();
    OCRSetLibraryPath(((libraries.empty() ? services.engineFolder : libraries) + "/").c_str());
    OCRSetTablePath(*ocr_, tablePath.c_str());
    OCRSetEngineConfig(params ? params->ParamsPath.Get().c_str() : "", params ? params->EnginePath.Get().c_str() : "",
                       0);
    OCREngineStartUp(*ocr_);
    iqa_ = std::make_unique<IqaContext>();
    iqa_->logSerial = logSerial;
    IQASetLogId(*iqa_, serialText);
    IQASetTablePath(*iqa_, tablePath.c_str());
    IQAEngineStartUp(*iqa_);
}

void CRecognitionBindings::EndContexts(uint32_t logTag) {
    LOG_LINE(logTag, LOG_MESS, "-CorvanOCR end");
    if (ocr_) OCREngineShutDown(*ocr_);
    ocr_.reset();
    LOG_LINE(logTag, LOG_MESS, "-CorvanIQA end");
    if (iqa_) IQAEngineShutDown(*iqa_);
    iqa_.reset();
}
