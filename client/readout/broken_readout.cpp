#include "readout/broken_readout.h"

#include "folder/readout_folder.h"
#include "system/calendar.h"
#include "system/file_ops.h"
#include "readout/readout_progress.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace trk7700::client {
namespace {

constexpr size_t kRecordBytes = 16;

uint64_t fileSize(std::FILE *file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(file);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

bool erasedSlot(const unsigned char *slot)
{
    return slot[0] == 0xFF && slot[1] == 0xFF && slot[2] == 0xFF && slot[3] == 0xFF;
}

// A record's UTC stamp: year, month, day, hour, minute and second from the
// high bits down, so that the number itself goes with the time.
uint32_t timeStamp(const unsigned char *slot)
{
    return static_cast<uint32_t>(slot[8]) | static_cast<uint32_t>(slot[9]) << 8 |
           static_cast<uint32_t>(slot[10]) << 16 | static_cast<uint32_t>(slot[11]) << 24;
}

// A stamp with a month and a day: one the logger took from a fix.
bool datedStamp(uint32_t stamp)
{
    const uint32_t month = (stamp >> 22) & 0xF, day = (stamp >> 17) & 0x1F;
    return month >= 1 && month <= 12 && day >= 1;
}

}  // namespace

size_t rawLogRecords(const std::string &path)
{
    std::FILE *file = openRegularForReading(path);
    if (file == nullptr) return 0;
    size_t records = 0;
    unsigned char slot[kRecordBytes];
    // Only the slots the log memory has: bytes beyond it are no records.
    for (uint64_t read = 0; read < kLogImageBytes && std::fread(slot, 1, kRecordBytes, file) == kRecordBytes;
         read += kRecordBytes) {
        if (!erasedSlot(slot)) ++records;
    }
    std::fclose(file);
    return records;
}

bool isBrokenOffPart(const std::string &rawLog)
{
    std::FILE *file = openRegularForReading(rawLog);
    if (file == nullptr) return false;
    const uint64_t size = fileSize(file);
    std::fclose(file);
    return size < kLogImageBytes;
}

OrderedPart orderBrokenOffPart(const std::string &part, const std::string &orderedCopy)
{
    OrderedPart ordered;
    std::vector<unsigned char> bytes;
    if (std::FILE *in = openRegularForReading(part)) {
        // Only the slots the log memory has.
        bytes.resize(kLogImageBytes);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in) / kRecordBytes * kRecordBytes);
        std::fclose(in);
    } else {
        ordered.error = "cannot read " + part + ": " + std::strerror(errno);
        return ordered;
    }
    const size_t slots = bytes.size() / kRecordBytes;
    const auto slot = [&](size_t i) { return bytes.data() + i * kRecordBytes; };

    // Where the order may begin: the first record, and each after empty slots.
    bool first = true, afterEmpty = false, found = false;
    uint32_t oldest = 0;
    for (size_t i = 0; i < slots; ++i) {
        if (erasedSlot(slot(i))) {
            afterEmpty = true;
            continue;
        }
        ++ordered.records;
        if (first || afterEmpty) {
            const uint32_t stamp = timeStamp(slot(i));
            if (first) ordered.oldestSlot = i;
            if (datedStamp(stamp) && (!found || stamp < oldest)) {
                oldest = stamp;
                ordered.oldestSlot = i;
                found = true;
            }
        }
        first = afterEmpty = false;
    }
    for (size_t i = 0; i < ordered.oldestSlot; ++i)
        if (!erasedSlot(slot(i))) ordered.wrapped = true;

    std::FILE *out = createFreshFile(orderedCopy, FileAccess::ownerOnly);
    if (out == nullptr) {
        ordered.error = "cannot write " + orderedCopy + ": " + std::strerror(errno);
        return ordered;
    }
    bool written = true;
    for (size_t n = 0; n < slots && written; ++n) {
        const unsigned char *record = slot((ordered.oldestSlot + n) % slots);
        if (!erasedSlot(record)) written = std::fwrite(record, 1, kRecordBytes, out) == kRecordBytes;
    }
    written = std::fclose(out) == 0 && written;
    if (!written) {
        removeFile(orderedCopy);
        ordered.error = "cannot write " + orderedCopy + " (is the disk full?)";
        return ordered;
    }
    ordered.ok = true;
    return ordered;
}

KeptPart keepBrokenOffPart(const std::string &folder, std::time_t readoutStart)
{
    KeptPart kept;
    // The raw part first: while it is there, an ordered copy beside it may be cut.
    std::string part;
    for (const char *name : {kRawLogFileName, kSortedLogFileName}) {
        const std::string path = inFolder(folder, name);
        if (rawLogRecords(path) > 0) {
            part = path;
            break;
        }
    }
    if (part.empty()) return kept;

    std::string target = inFolder(folder, brokenOffPartName(readoutStart));
    for (int n = 2; entryExists(target); ++n) target = inFolder(folder, brokenOffPartName(readoutStart, n));

    kept.records = rawLogRecords(part);
    if (std::FILE *file = openRegularForReading(part)) {
        kept.bytes = fileSize(file);
        std::fclose(file);
    }
    if (!replaceFile(part, target, kept.error)) return kept;
    kept.path = target;
    return kept;
}

}  // namespace trk7700::client
