// The Halvo family's row of traits: what the framework knows of the Halvo scanner and engine.
#pragma once

#include "framework/FamilyTraits.h"

namespace halvo {

extern const FamilyTraits kTraits;

// Every event but the print-quality and cartridge-maintenance notices, which the engine never
// raises; the host hears each document's downstream options (and may frank it then).
inline constexpr BridgeRoute kBridgeRoutes[] = {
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
    {bridge_event::kDownstreamOptions, 12, BridgeDelivery::Send},
    {bridge_event::kImageForDecision, 13, BridgeDelivery::Send},
    {bridge_event::kMicroPerforation, 14, BridgeDelivery::Send},
};

}  // namespace halvo
