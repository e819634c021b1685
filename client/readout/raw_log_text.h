#pragma once
// A raw log of the logger's memory (what a broken-off readout leaves) made
// into a track text by the library's own ordering and export steps, in a
// folder of the run's own: the text that trk7700 convert and the window's
// rescue of a broken-off part both go on from.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace trk7700::client {

struct RawLogText {
    bool made = false;
    std::string scratchError;  // the run's own folder could not be made (its place named)
    int32_t result = 0;        // else the library step's result when the text was not made
    std::string orderError;    // a broken-off part could not be ordered: nothing was made
    // A broken-off part whose ring had wrapped was ordered oldest first by
    // its records' time: its records, beginning at the oldest one's slot.
    bool reordered = false;
    size_t records = 0;
    size_t oldestSlot = 0;
};

// A broken-off part is first ordered oldest first by its records' time.
// scratchFolder, when given, learns the run's folder (and so its work files)
// before the library writes into it.
RawLogText trackTextFromRawLog(const std::string &rawLog, const std::string &target,
                               const std::function<void(const std::string &)> &scratchFolder = {});

}  // namespace trk7700::client
