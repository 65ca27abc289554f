// The bridge thread's events and how each reaches the host: the host event code it becomes and
// whether the bridge waits for the host to handle it (sent) or not (posted). A family gives its
// table of routes in its traits; an event its table does not list is ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The events the device's threads put on the bridge queue.
namespace bridge_event {
// The device's connection.
inline constexpr int32_t kConnected = 3;
inline constexpr int32_t kDisconnected = 4;
inline constexpr int32_t kException = 13;
// The documents.
inline constexpr int32_t kNewDocument = 5;
inline constexpr int32_t kMicrAvailable = 6;
inline constexpr int32_t kImages = 7;
inline constexpr int32_t kFrontSnippets = 8;
inline constexpr int32_t kRearSnippets = 9;
inline constexpr int32_t kSetItemOutput = 10;
inline constexpr int32_t kDocInPocket = 12;
// The scanner entered (18) or left (19) its stand-by.
inline constexpr int32_t kStandByEntered = 18;
inline constexpr int32_t kStandByLeft = 19;
inline constexpr int32_t kDocCompleted = 20;
inline constexpr int32_t kDownstreamOptions = 22;
inline constexpr int32_t kImageForDecision = 23;
// The outside libraries' results: the micro-perforation strings of a document are stored, and
// the print-quality statuses (packed into the event's identifier).
inline constexpr int32_t kMicroPerforation = 24;
inline constexpr int32_t kPrintQuality = 25;
// The printer's maintenance station asks the host for a service (data: its type).
inline constexpr int32_t kCartridgeMaintenance = 26;
}  // namespace bridge_event

enum class BridgeDelivery : uint8_t {
    Send,  // the bridge waits while the host reads or decides
    Post,
    None,  // the bridge keeps its bookkeeping and tells the host nothing
};

struct BridgeRoute {
    int32_t event;
    uint32_t hostEvent;
    BridgeDelivery delivery;
};

// The routes of a family that hears every event, its downstream options aside.
inline constexpr BridgeRoute kEveryBridgeRoute[] = {
    {bridge_event::kConnected, 0, BridgeDelivery::Post},
    {bridge_event::kDisconnected, 1, BridgeDelivery::Post},
    {bridge_event::kNewDocument, 2, BridgeDelivery::Send},
    {bridge_event::kMicrAvailable, 3, BridgeDelivery::Send},
    {bridge_event::kImages, 7, BridgeDelivery::Send},
    {bridge_event::kFrontSnippets, 8, BridgeDelivery::Send},
    {bridge_event::kRearSnippets, 8, BridgeDelivery::Send},
    {bridge_event::kSetItemOutput, 4, BridgeDelivery::Send},
    {bridge_event::kDocInPocket, 5, BridgeDelivery::Send},
    {bridge_event::kException, 6, BridgeDelivery::Post},
    {bridge_event::kStandByEntered, 10, BridgeDelivery::Post},
    {bridge_event::kStandByLeft, 10, BridgeDelivery::Post},
    {bridge_event::kDocCompleted, 9, BridgeDelivery::Post},
    {bridge_event::kDownstreamOptions, 12, BridgeDelivery::None},
    {bridge_event::kImageForDecision, 13, BridgeDelivery::Send},
    {bridge_event::kMicroPerforation, 14, BridgeDelivery::Send},
    {bridge_event::kPrintQuality, 15, BridgeDelivery::Post},
    {bridge_event::kCartridgeMaintenance, 16, BridgeDelivery::Post},
};

// The route of `event` in `routes`; null when the table does not list it.
inline const BridgeRoute* FindBridgeRoute(std::span<const BridgeRoute> routes, int32_t event) {
    for (const BridgeRoute& route : routes)
        if (route.event == event) return &route;
    return nullptr;
}

// `routes` less the routes of the events of `dropped` (each listed in `routes` once), in their
// order: the table of a family that raises fewer events than the family it builds on.
template <size_t N, size_t D>
constexpr std::array<BridgeRoute, N - D> BridgeRoutesWithout(const BridgeRoute (&routes)[N],
                                                             const int32_t (&dropped)[D]) {
    std::array<BridgeRoute, N - D> kept{};
    size_t k = 0;
    for (const BridgeRoute& route : routes) {
        bool drop = false;
        for (int32_t event : dropped) drop = drop || route.event == event;
        if (!drop && k < kept.size()) kept[k++] = route;
    }
    return kept;
}
