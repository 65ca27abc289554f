// The network of each font family: the same network, with the digests of its own model
// folders. `CVarnekOcrB` serves both OCR-B readers and holds the keys of both their folders.
#pragma once

#include "Varnek.h"

namespace varnek {

class CVarnekE13B : public CVarnek {
public:
    CVarnekE13B();
};

class CVarnekCMC7 : public CVarnek {
public:
    CVarnekCMC7();
};

class CVarnekOcrB : public CVarnek {
public:
    CVarnekOcrB();
};

}  // namespace varnek
