// The bits of the Quirn scanner's status word (request 1) and of its photocell word (request 2).
// Where the printer's commands give a bit a meaning of its own, it has a second name.
#pragma once

#include <cstdint>

namespace quirn {

// Status word.
inline constexpr uint32_t kStatusIdle = 1u << 2;          // the track can take a feed command
inline constexpr uint32_t kStatusChequeFeeder = 1u << 3;  // a document in the cheque feeder
inline constexpr uint32_t kStatusCardFeeder = 1u << 4;    // a document in the card feeder
inline constexpr uint32_t kStatusFed = 1u << 5;           // a document has been fed
inline constexpr uint32_t kStatusAcquiring = 1u << 6;
inline constexpr uint32_t kStatusMicrReady = 1u << 7;     // a document's magnetic signal
inline constexpr uint32_t kStatusFrontReady = 1u << 8;    // a front image to transfer
inline constexpr uint32_t kStatusRearReady = 1u << 9;     // a rear image to transfer
inline constexpr uint32_t kStatusLengthReady = 1u << 10;  // a document's length
inline constexpr uint32_t kStatusCoverOpen = 1u << 11;
inline constexpr uint32_t kStatusSorterError = 1u << 12;  // read it with request 83
inline constexpr uint32_t kStatusBattery = 1u << 13;
inline constexpr uint32_t kStatusPaused = 1u << 14;    // a document paused in the track
inline constexpr uint32_t kStatusInPocket = 1u << 15;  // a document arrived in a pocket
inline constexpr uint32_t kStatusFeedingError = 1u << 16;
inline constexpr uint32_t kStatusPocketFull = 1u << 18;
inline constexpr uint32_t kStatusCalibrating = 1u << 19;
inline constexpr uint32_t kStatusPrinterWaiting = 1u << 20;
inline constexpr uint32_t kStatusLiftReady = 1u << 21;     // the printer lift in position
inline constexpr uint32_t kStatusFrontChannel = 1u << 22;  // the USB data channels, free when set
inline constexpr uint32_t kStatusRearChannel = 1u << 23;
inline constexpr uint32_t kStatusMicrChannel = 1u << 24;
inline constexpr uint32_t kStatusChannelsFree = kStatusFrontChannel | kStatusRearChannel | kStatusMicrChannel;
inline constexpr uint32_t kStatusPrintDone = 1u << 25;    // the multi-line printer's area printed
inline constexpr uint32_t kStatusLiftError = 1u << 26;    // printer movement error pending
inline constexpr uint32_t kStatusServiceDone = 1u << 27;  // a maintenance-station service ended
inline constexpr uint32_t kStatusExceptionPocketFull = 1u << 28;
// Shown for a while after a SYSTEM_DATA or CALIB_DATA block was written, while it is stored.
inline constexpr uint32_t kStatusFlashWriteDone = kStatusCalibrating;
// Cleared while a purge runs, set again once it is done.
inline constexpr uint32_t kStatusPurgeDone = kStatusIdle;

// Photocell word.
inline constexpr uint32_t kPhotoChequeFeeder = 1u << 2;
inline constexpr uint32_t kPhotoTrackEntry = 1u << 4;
inline constexpr uint32_t kPhotoTrackMiddle = 1u << 5;
inline constexpr uint32_t kPhotoTrackExit = 1u << 6;
inline constexpr uint32_t kPhotoTrack = kPhotoTrackEntry | kPhotoTrackMiddle | kPhotoTrackExit;
inline constexpr uint32_t kPhotoCardFeeder = 1u << 7;
inline constexpr uint32_t kPhotoExceptionPocketFull = 1u << 8;

}  // namespace quirn
