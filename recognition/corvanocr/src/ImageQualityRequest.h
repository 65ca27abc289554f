// The image-quality half of a request: the document's settings sent to the image-quality
// session, the evaluation of its images, and the results and values copied into a result.
#pragma once

#include <cstdint>

#include "corvanocr/KetraRecords.h"
#include "nimbro/IQAMain.h"

// Sends the front's (and rear's) resolution and every test's enable flag and thresholds;
// false when the session refuses the front's resolution.
bool ConfigureImageQuality(CIQAMain& iqa, uint32_t session, const RecognitionDocument& document);
// Evaluates the front and, when the document has one, the rear image; false when an image
// cannot be read as its descriptor says or the evaluation fails.
bool EvaluateImageQuality(CIQAMain& iqa, uint32_t session, const RecognitionDocument& document);
// Copies every test's result and the measured values of the session's last evaluation into
// the result's image-quality block; false, leaving the block, when the session has none.
bool CollectImageQuality(CIQAMain& iqa, uint32_t session, RecognitionResult& result);
