// A device's recognition context, as it starts.
#include "settings/OcrContext.h"

#include <cstring>

OcrContext::OcrContext(const char* frontEndId) : foreignFrontEnd(frontEndId && !std::strstr(frontEndId, "Ketra")) {}
