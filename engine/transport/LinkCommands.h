// The link commands that every family of the link shares, over its carriers: the feed of a
// document, its pocket, and the queries of the scanner's document identifiers. A query's reply
// is taken only when its length, CRC and terminator are right.
#pragma once

#include <cstdint>

#include "transport/LinkChannel.h"

class CLinkCommands {
public:
    explicit CLinkCommands(CLinkChannel& link) : link_(link) {}

    // The six values in argument order (13 parameter bytes), and `seventh` after them when given
    // (17 bytes, the form of a scanner that takes it).
    int FeedDocument(uint32_t first, uint16_t second, uint8_t third, uint32_t fourth, uint8_t fifth, uint8_t sixth,
                     const uint32_t* seventh = nullptr);
    int SetPocket(uint32_t documentId, uint8_t pocket);
    int GetDataID(uint32_t selector, uint32_t* id, uint8_t* status);
    int GetNewDocID(uint32_t* id, uint16_t* information);
    int GetInPocketID(uint32_t* id);
    int GetJamDocumentsNumber(uint32_t* number);

private:
    CLinkChannel& link_;
};
