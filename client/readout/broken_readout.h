#pragma once
// A readout that broke off (battery, cable, a logger that fell silent) leaves
// what arrived of the log memory in the readout's folder: "DB.sr" as the bytes
// came, or "SortDB.sr" when only the last steps failed. Those hold the newest
// records and the next readout would overwrite them, so the part is moved to a
// name of its own; trk7700 convert makes the usual files from it. Shared by the
// desktop tool and the command line.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace trk7700::client {

// The used records in a raw log file: whole 16-byte slots whose longitude is
// not the erased word. 0 for a file that cannot be read.
size_t rawLogRecords(const std::string &path);

struct KeptPart {
    std::string path;    // where the part now is; empty when nothing was kept
    size_t records = 0;  // used records in it
    uint64_t bytes = 0;  // its size
    std::string error;   // why a part that holds records could not be moved
};

// After a readout into folder failed: moves the part that arrived to
// brokenOffPartName() (folder/readout_folder.h) in the folder ("-2", "-3"... added when that name is
// taken). A part without a record is left where it is, as scratch. Earlier
// readouts' files are not touched.
KeptPart keepBrokenOffPart(const std::string &folder, std::time_t readoutStart);

// A raw log shorter than the log memory: a part that broke off.
bool isBrokenOffPart(const std::string &rawLog);

// A broken-off part holds the ring from slot 0 up to where the readout broke
// off. When the ring had wrapped, the newest records come first, then the
// seam (the slots the logger erased ahead of itself), then the oldest; the
// library, which takes the slots it did not get for the seam, would read
// them newest first. The ordered copy holds the part's records from its
// oldest on: of the first record and each record after a run of empty slots,
// the one of the earliest time, then the ring onwards from it, round to where
// it began. Empty slots are left out.
struct OrderedPart {
    bool ok = false;
    size_t records = 0;     // used records in the part
    size_t oldestSlot = 0;  // the slot of the part's oldest record
    bool wrapped = false;   // the oldest record was not the first: the order was turned
    std::string error;      // why the copy could not be made
};
OrderedPart orderBrokenOffPart(const std::string &part, const std::string &orderedCopy);

}  // namespace trk7700::client
