// The link commands every family of the link shares: feeding, pocket and identifier queries.
#include "transport/LinkCommands.h"

#include "common/EventLogger.h"
#include "device/LogPointer.h"
#include "protocol/LinkFrames.h"

using namespace linkframe;

namespace {}  // namespace

// Turns feed, pocket and identifier calls into link payloads and picks the answers out of reply
// frames. FeedDocument and SetPocket go through Command, so their 1 means only that the frame went
// out. The getters go through Query with a reply buffer of the exact size and read their values
// just behind the reply header. Output arguments are written only after the reply was accepted, so
// on 0 they keep their old contents.
int CLinkCommands::FeedDocument(uint32_t first, uint16_t second, uint8_t third, uint32_t fourth, uint8_t fifth,
                                uint8_t sixth, const uint32_t* seventh) {
    LOG_LINE(link_.Owner().LogSerial(), LOG_CALL, "-FeedDocument(%d,%d,%d,%d,%d,%d)", static_cast<int>(first), second,
             third, static_cast<int>(fourth), fifth, sixth);
    uint8_t payload[kFeedParameterBytes + 4];
    PutLinkWord(payload, first);
    // Low byte first: 0x0102 goes out as 02 01. The values lie without gaps, `first` in bytes 0 to
    // 3, `second` in 4 and 5, `third` in 6 and `fourth` in 7 to 10.
    payload[4] = static_cast<uint8_t>(second);
    payload[5] = static_cast<uint8_t>(second >> 8);
    payload[6] = third;
    PutLinkWord(payload + 7, fourth);
    payload[11] = fifth;
    payload[12] = sixth;
    uint32_t bytes = kFeedParameterBytes;
    // The optional word lands at offset 13. The length byte and the payload size passed below both
    // come from `bytes`, so they agree in either form.
    if (seventh) {
        PutLinkWord(payload + bytes, *seventh);
        bytes += 4;
    }
    return link_.Command(kFrameCommand, kLinkFeedDocument, static_cast<uint8_t>(bytes), payload, bytes);
}

int CLinkCommands::SetPocket(uint32_t documentId, uint8_t pocket) {
    LOG_LINE(link_.Owner().LogSerial(), LOG_CALL, "-SetPocket(%d,%d)", static_cast<int>(documentId), pocket);
    uint8_t payload[5];
    PutLinkWord(payload, documentId);
    payload[4] = pocket;
    return link_.Command(kFrameCommand, kLinkSetPocket, sizeof payload, payload, sizeof payload);
}

int CLinkCommands::GetDataID(uint32_t selector, uint32_t* id, uint8_t* status) {
    const uint32_t serial = link_.Owner().LogSerial();
    LOG_LINE(serial, LOG_CALL, "-GetDataID(%d,0x%08lx,0x%08lx)", static_cast<int>(selector), Hex(id), Hex(status));
    if (!id) {
        LOG_LINE(serial, LOG_ERROR, "-Invalid ID 0x%08lx", Hex(id));
        return 0;
    }
    // The selector travels as one byte, so only its low eight bits count: 0x102 is sent as 2.
    const uint8_t payload = static_cast<uint8_t>(selector);
    uint8_t reply[kDataIdReplyBytes];
    if (!link_.Query(kFrameQuery, kLinkDataId, &payload, 1, reply, sizeof reply)) return 0;
    *id = GetLinkWord(reply + kReplyHeaderBytes);
    if (status) *status = reply[kReplyHeaderBytes + 4];
    return 1;
}

int CLinkCommands::GetNewDocID(uint32_t* id, uint16_t* information) {
    LOG_LINE(link_.Owner().LogSerial(), LOG_CALL, "-GetNewDocID(0x%08lx,0x%08lx)", Hex(id), Hex(information));
    // A null target is refused before the query, so the scanner is not asked for an answer that
    // cannot be stored.
    if (!id) return 0;
    uint8_t reply[kNewDocIdReplyBytes];
    if (!link_.Query(kFrameQuery, kLinkNewDocId, nullptr, 0, reply, sizeof reply)) return 0;
    *id = GetLinkWord(reply + kReplyHeaderBytes);
    // Low byte first here too: reply bytes 34 12 in hex give 0x1234.
    if (information)
        *information = static_cast<uint16_t>(reply[kReplyHeaderBytes + 4] | reply[kReplyHeaderBytes + 5] << 8);
    return 1;
}

int CLinkCommands::GetInPocketID(uint32_t* id) {
    LOG_LINE(link_.Owner().LogSerial(), LOG_CALL, "-GetInPocketID(0x%08lx)", Hex(id));
    if (!id) return 0;
    uint8_t reply[kInPocketIdReplyBytes];
    if (!link_.Query(kFrameQuery, kLinkInPocketId, nullptr, 0, reply, sizeof reply)) return 0;
    *id = GetLinkWord(reply + kReplyHeaderBytes);
    return 1;
}

int CLinkCommands::GetJamDocumentsNumber(uint32_t* number) {
    const uint32_t serial = link_.Owner().LogSerial();
    LOG_LINE(serial, LOG_CALL, "-GetJamDocumentsNumber(0x%08lx)", Hex(number));
    if (!number) return 0;
    uint8_t reply[kJamDocumentsReplyBytes];
    if (!link_.Query(kFrameQuery, kLinkJamDocuments, nullptr, 0, reply, sizeof reply)) return 0;
    *number = GetLinkWord(reply + kReplyHeaderBytes);
    LOG_LINE(serial, LOG_EVENT, "-DocNum : %u", *number);
    return 1;
}
