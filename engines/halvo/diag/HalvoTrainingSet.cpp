// The Halvo training file's name and log line.
#include "halvo/diag/HalvoTrainingSet.h"

#include "recognition/TrainingSets.h"

namespace halvo {

int SetTrelvinTrainingSet(CMicrLineReader& reader, uint32_t micrHead) {
    const CMicrLineReader::TrainingFileForm form{"MTHv%02u.dat", kVstHalvo, true};
    return reader.SelectTrainingSet(kVstHalvo, micrHead, form);
}

}  // namespace halvo
