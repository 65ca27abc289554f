// One reading session: its reader (null for a font code without one), the font code it was
// opened with, its handle and the further opens that share it.
#pragma once

#include <memory>

#include "Ocr.h"

namespace varnek {

class COcrEngine {
public:
    COcrEngine(std::unique_ptr<COcr> reader, int font, int handle)
        : recogniser(std::move(reader)), type(font), id(handle) {}
    virtual ~COcrEngine() { id = -1; }

    std::unique_ptr<COcr> recogniser;
    int type;
    int id;
    int references = 0;  // opens beyond the first
};

}  // namespace varnek
