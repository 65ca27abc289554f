// The session table: a growable array of sessions in which a closed session leaves an empty
// slot for the next, and the counter that gives every new session its handle.
#pragma once

#include <memory>
#include <vector>

#include "OcrEngine.h"

namespace varnek {

class COcrMng {
public:
    COcrMng() = default;
    virtual ~COcrMng() = default;

    // The handle of the open session of the font (one more reference), else of a new one; -1
    // when the session cannot be made.
    int Open(int font);
    // Drops a reference, or destroys the session; an unknown handle changes nothing.
    void Close(int handle);
    // The session, or null.
    COcrEngine* Find(int handle) const;
    // Its reader, or null for an unknown handle or a session without one.
    COcr* Reader(int handle) const;

private:
    std::vector<std::unique_ptr<COcrEngine>> sessions_;
    int next_handle_ = 0;
};

}  // namespace varnek
