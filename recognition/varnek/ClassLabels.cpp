// Class labels of the font networks.
#include "ClassLabels.h"

#include "Varnek.h"

namespace varnek {

std::string_view ClassLabels(int fontCode, int inputSize) {
    const bool is300 = inputSize == CVarnek::kInputSize300;
    if (!is300 && inputSize != CVarnek::kInputSize200) return {};
    switch (fontCode) {
        case kFontE13B: return "857<:026=;1493";
        // Both CMC-7 networks name their classes alike: a network whose classes have no
        // characters could only reject.
        case kFontCMC7: return "0123456789<:=>;";
        case kFontOcrBAlpha:
            return is300 ? R"(E*SZ0([2}J<)+DY8>V]LW5@=-AO76R/&QUFPX1N$\H#{MBG9T34C|IK)"
                         : R"(0=#3)KX>TYV*Q(M1]W7-6<Z{2}&[D/\OF|LEN@CPRB5+49IU8G$AJHS)";
        case kFontOcrBNumeric: return is300 ? R"(#=/691\>54-2|87+<03)" : R"(31#-=\7>+/80<2|9654)";
        default: return {};
    }
}

}  // namespace varnek
