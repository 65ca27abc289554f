// The names of the feeding states 0 to 21 in log lines, which every family that feeds by them
// shares (null: a number that is no state), and a family's table with states of its own after
// them.
#pragma once

#include <array>
#include <cstddef>

inline constexpr size_t kSharedFeedingStates = 22;

inline constexpr std::array<const char*, kSharedFeedingStates> kSharedFeedingStateNames = {
    "FEED_STATE_IDLE",
    "FEED_STATE_WAIT_SET_POCKET",
    "FEED_STATE_START_FEEDING",
    "FEED_STATE_STOP_FEEDING",
    "FEED_STATE_FEED_DOC",
    "FEED_STATE_WAIT_FEED_DONE",
    nullptr,
    nullptr,
    "FEED_STATE_WAIT_FEEDER",
    "FEED_STATE_DELAY_HAND_DROP",
    "FEED_STATE_WAIT_IMAGE_TRANSFER_COMPLETE",
    "FEED_STATE_CHECK_FEEDING",
    "FEED_STATE_WAIT_PRINTER",
    "FEED_STATE_WAIT_FEEDER_EMPTY",
    nullptr,
    nullptr,
    "FEED_STATE_FEED_PAUSE",
    nullptr,
    "FEED_STATE_WAIT_DOCINPOCKET",
    "FEED_STATE_WAIT_DOCPAUSED",
    "FEED_STATE_WAIT_DS_OPTIONS",
    "FEED_STATE_WAIT_DOC_COMPLETED",
};

// The shared names followed by `own`, the family's states from 22 on.
template <size_t N>
constexpr std::array<const char*, kSharedFeedingStates + N> WithOwnFeedingStates(
    const std::array<const char*, N>& own) {
    std::array<const char*, kSharedFeedingStates + N> names{};
    for (size_t i = 0; i < kSharedFeedingStates; ++i) names[i] = kSharedFeedingStateNames[i];
    for (size_t i = 0; i < N; ++i) names[kSharedFeedingStates + i] = own[i];
    return names;
}
