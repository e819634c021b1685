#include "readout/raw_log_text.h"

#include "readout/broken_readout.h"

#include "folder/readout_folder.h"
#include "log/log_image.h"
#include "log/track_text.h"
#include "system/file_ops.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace trk7700::client {

// The library's steps read the raw log where it lies and work in the current
// directory: a folder made for this run alone, so that nobody else can have planted it.
RawLogText trackTextFromRawLog(const std::string &rawLog, const std::string &target,
                               const std::function<void(const std::string &)> &scratchFolder)
{
    RawLogText outcome;
    std::error_code ec;
    const std::string scratch = makePrivateScratchFolder("trk7700-convert-");
    if (scratch.empty()) {
        outcome.scratchError = fs::temp_directory_path(ec).string();
        return outcome;
    }
    if (scratchFolder) scratchFolder(scratch);
    std::string input = rawLog;
    if (isBrokenOffPart(rawLog)) {
        input = inFolder(scratch, "ordered.sr");
        const OrderedPart ordered = orderBrokenOffPart(rawLog, input);
        if (!ordered.ok) {
            outcome.orderError = ordered.error;
            fs::remove_all(scratch, ec);
            return outcome;
        }
        outcome.reordered = ordered.wrapped;
        outcome.records = ordered.records;
        outcome.oldestSlot = ordered.oldestSlot;
    }
    const fs::path before = fs::current_path(ec);
    fs::current_path(scratch, ec);
    const int sorted = log::SortLogImage(input.c_str());
    const int exported = sorted == 1 ? log::exportTrackTextTo(target.c_str()) : sorted;
    fs::current_path(before, ec);
    fs::remove_all(scratch, ec);
    outcome.made = exported == 1;
    outcome.result = exported;
    return outcome;
}

}  // namespace trk7700::client
