// Font networks and their model folders.
#include "FontNetworks.h"

namespace varnek {

CVarnekE13B::CVarnekE13B() { RegisterFontKeys("model_e13b"); }

CVarnekCMC7::CVarnekCMC7() { RegisterFontKeys("model_cmc7"); }

CVarnekOcrB::CVarnekOcrB() {
    RegisterFontKeys("model_ocrb_alpha");
    RegisterFontKeys("model_ocrb_numeric");
}

}  // namespace varnek
