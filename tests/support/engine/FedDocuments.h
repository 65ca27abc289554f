// What a host heard of the documents it fed, from the events its window received in order,
// whichever way it reaches the engine. The rule each document must keep is TerminalEvents.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/wintypes.h"
#include "sim/ScannerModel.h"

namespace sorvel::test {

using ReceivedEvents = std::vector<std::pair<WPARAM, LPARAM>>;

// Per document: the host codes it received in order (exceptions naming it included).
std::map<uint32_t, std::vector<WPARAM>> FedByDocument(const ReceivedEvents& events);
// The exception codes in order.
std::vector<uint32_t> ExceptionCodes(const ReceivedEvents& events);
size_t CompletedDocuments(const ReceivedEvents& events);
// True when every document the host heard of has had its end.
bool EveryFedDocumentEnded(const ReceivedEvents& events);
// Every document the host heard of ends in exactly one terminal event; the documents are
// numbered 1 to n without a gap. `received` is asked again until the last ends arrived.
void ExpectEveryFedDocumentEndsOnce(const std::function<ReceivedEvents()>& received);
// Every document `scanner` took from its feeders, in a pocket or still in its track, was heard
// of (`received` is asked again until the last exceptions arrived); the number it took.
size_t ExpectEveryTakenDocumentHeard(const std::shared_ptr<sim::ScannerModel>& scanner,
                                     const std::function<ReceivedEvents()>& received);
// The documents `scanner` still holds in its feeders (none when it is unplugged: null).
size_t LeftInFeeders(const std::shared_ptr<sim::ScannerModel>& scanner);
// Whether `scanner` fed all it can: its track is empty and its feeders are empty or wait for a
// full pocket to be emptied (unplugged: null, it feeds nothing more).
bool FedAllItCan(const std::shared_ptr<sim::ScannerModel>& scanner);

}  // namespace sorvel::test
