/*
 * Compares each history entry with the entry before it from the same logger. An entry's span is
 * read from a small ".span" text file beside its ".txt.gz". Only when that file cannot be used is
 * the compressed track text streamed through a RecordAssembler into a RecordSpanBuilder.
 * historyWithSpans walks listHistory in name order and pairs each row with the previous row of the
 * same serial; compareSpans then works out the new, gone and lost records. keepEntrySpan writes
 * the span file, and removeHistoryEntry drops the next entry's stored count before it deletes an
 * entry.
 */
#include "history/readout_comparison.h"

#include "system/calendar.h"
#include "system/file_ops.h"
#include "track/track_records.h"
#include "track/track_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <zlib.h>

namespace trk7700::client {
namespace {

constexpr size_t kEntrySuffixLength = 7;  // ".txt.gz"

std::string spanPath(const std::string &entryPath)
{
    // For example, ".../123/2026-11-20T09-23-00Z.txt.gz" becomes
    // ".../123/2026-11-20T09-23-00Z.span". The path must end in the seven-character suffix.
    return entryPath.substr(0, entryPath.size() - kEntrySuffixLength) + ".span";
}

// "records oldest newest [new]": the ring never holds more records, so a
// larger count is no span of this logger.
bool readSpanFile(const std::string &path, RecordSpan &span, size_t &newSincePrevious)
{
    std::FILE *file = openRegularForReading(path);
    if (file == nullptr) return false;
    unsigned long long records = 0, fresh = 0;
    long long oldest = -1, newest = -1;
    // fscanf returns the number of fields it converted. That is 3 for a file that has no
    // new-record count and 4 for one that has it.
    const int fields = std::fscanf(file, "%llu %lld %lld %llu", &records, &oldest, &newest, &fresh);
    std::fclose(file);
    // -1 is accepted for oldest and newest, but anything lower is rejected, as is a record count
    // above the ring's capacity.
    if (fields < 3 || records > kLogMemoryRecords || oldest < -1 || newest < -1) return false;
    span = RecordSpan{static_cast<size_t>(records), oldest, newest};
    // A new-record count larger than the entry's own records is impossible, so it is treated as
    // not counted.
    newSincePrevious = fields == 4 && fresh <= records ? static_cast<size_t>(fresh) : kNotCounted;
    return true;
}

// The track text's records from the compressed entry, line by line.
bool spanOfCompressedText(const std::string &path, RecordSpan &span, std::string &error)
{
    const int fd = openRegularForReadingDescriptor(path);
    gzFile in = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (in == nullptr) {
        // gzdopen did not take the descriptor, so it must be closed here.
        if (fd >= 0) closeFileDescriptor(fd);
        error = path + ": " + std::strerror(errno);
        return false;
    }
    RecordSpanBuilder builder;
    RecordAssembler records([&builder](const SentenceRecord &r) { builder.add(r); });
    // The buffer has room for a line of kMaxTrackLineBytes, its newline and the terminating null
    // that gzgets adds.
    char line[kMaxTrackLineBytes + 2];
    size_t number = 0;
    uint64_t total = 0;
    bool ok = true;
    bool continued = false;  // the rest of a line longer than the buffer
    while (gzgets(in, line, sizeof line) != nullptr) {
        const size_t length = std::strlen(line);
        // Counts the decompressed bytes, so an entry that expands past a full log's track text is
        // rejected before it is read to the end.
        total += length;
        if (total > kMaxTrackTextBytes) {
            error = path + " holds more than a full log's track text";
            ok = false;
            break;
        }
        // A line that fills the buffer without its break is longer than any
        // record line: it is no record, and its rest is skipped.
        const bool cut = length + 1 == sizeof line && line[length - 1] != '\n';
        // This chunk is the rest of a cut line and is skipped. If it was cut too, skipping goes on
        // with the next chunk.
        if (continued) {
            continued = cut;
            continue;
        }
        continued = cut;
        // Continuation chunks return before the line counter is increased, so number counts real
        // lines and the header lines are skipped by count.
        if (++number <= kTrackTextHeaderLines || cut) continue;
        std::string text(line, length);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // The first kMarkColumnWidth characters are the mark column and the sentence follows. A
        // line no longer than the column carries no sentence.
        if (text.size() > kMarkColumnWidth) records.add(text.substr(kMarkColumnWidth));
    }
    int zlibError = Z_OK;
    // gzgets returns null both at the end of the stream and on damage. Only gzerror can tell the
    // two apart.
    const char *message = gzerror(in, &zlibError);
    if (ok && zlibError != Z_OK) {
        error = path + " is cut short or damaged (" + message + ")";
        ok = false;
    }
    if (gzclose(in) != Z_OK && ok) {
        error = path + " is cut short or damaged (the compressed stream does not end whole)";
        ok = false;
    }
    // Flushes the last record. span is assigned only on success, so a failure leaves the caller's
    // span as it was.
    records.finish();
    if (ok) span = builder.span();
    return ok;
}

}  // namespace

ReadoutComparison compareSpans(const RecordSpan &previous, const RecordSpan &current, size_t newRecords,
                               bool memoryFull)
{
    ReadoutComparison comparison;
    comparison.kind = ReadoutComparison::Kind::compared;
    comparison.previous = previous;
    comparison.newRecords = newRecords;
    // The records of the previous readout still on the logger are this
    // readout's records up to its newest; the rest of them left the logger.
    const size_t stillThere = current.records > newRecords ? current.records - newRecords : 0;
    comparison.goneFromLogger = previous.records > stillThere ? previous.records - stillThere : 0;
    // A gap counts as lost only when the ring is full, both spans have times, and this readout
    // starts after the previous one ended.
    if (memoryFull && previous.dated() && current.dated() && current.oldest > previous.newest) {
        comparison.lost = true;
        comparison.lostAfter = previous.newest;
        comparison.lostBefore = current.oldest;
    }
    return comparison;
}

std::optional<std::time_t> entryTime(const std::string &name)
{
    const size_t slash = name.rfind('/');
    const std::string time = slash == std::string::npos ? name : name.substr(slash + 1);
    int year = 0, hour = 0, minute = 0, second = 0;
    unsigned month = 0, day = 0;
    // Reads "2026-11-20T09-23-00Z-2" as far as the Z, so a "-n" suffix is ignored. Day is checked
    // only against 31, and second 60 is allowed.
    if (std::sscanf(time.c_str(), "%4d-%2u-%2uT%2d-%2d-%2dZ", &year, &month, &day, &hour, &minute, &second) != 6)
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // The fields are taken as UTC and combined with daysFromCivil, with no time-zone conversion.
    return static_cast<std::time_t>(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
}

std::optional<HistoryEntry> latestEntryOf(uint32_t serialNumber)
{
    // The trailing slash keeps serial 12 from matching entries of serial 123.
    const std::string prefix = std::to_string(serialNumber) + "/";
    std::optional<HistoryEntry> latest;
    // Oldest first per logger: the last of this logger's is the newest.
    for (const HistoryEntry &e : listHistory())
        if (e.name.compare(0, prefix.size(), prefix) == 0) latest = e;
    return latest;
}

bool entrySpan(const HistoryEntry &entry, RecordSpan &span, std::string &error, size_t *newSincePrevious)
{
    size_t fresh = kNotCounted;
    // The span file is tried first. Only the decompressing fallback sets error, and only the span
    // file can supply a new-record count.
    const bool known = readSpanFile(spanPath(entry.path), span, fresh) || spanOfCompressedText(entry.path, span, error);
    if (newSincePrevious != nullptr) *newSincePrevious = fresh;
    return known;
}

bool keepEntrySpan(const std::string &name, const RecordSpan &span, size_t newSincePrevious)
{
    const std::string entryPath = historyEntryPath(name);
    // An empty path means the name matches no entry file, so nothing is written.
    if (entryPath.empty()) return false;
    const std::string path = spanPath(entryPath);
    std::FILE *file = createFreshFile(path, FileAccess::ownerOnly);
    if (file == nullptr) return false;
    // The same "records oldest newest [new]" line that readSpanFile parses. written stays false
    // once any write fails.
    bool written = std::fprintf(file, "%zu %" PRId64 " %" PRId64, span.records, span.oldest, span.newest) > 0;
    if (newSincePrevious != kNotCounted) written = std::fprintf(file, " %zu", newSincePrevious) > 0 && written;
    written = std::fputc('\n', file) != EOF && written;
    // Any failure removes the file, so later reads fall back to decompressing the entry.
    if (std::fclose(file) != 0 || !written) {
        removeFile(path);
        return false;
    }
    return true;
}

bool removeHistoryEntry(const std::string &name, std::string &error)
{
    const auto entries = listHistory();
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.name == name; });
    if (entry == entries.end()) {
        error = "no history entry " + name;
        return false;
    }
    const auto next = entry + 1;
    // listHistory is sorted by name, so if the same serial has a later entry, it is the one right
    // after. The text before the slash is compared.
    if (next != entries.end() && next->name.substr(0, next->name.find('/')) == name.substr(0, name.find('/'))) {
        RecordSpan span;
        size_t counted = kNotCounted;
        // A counted new-record figure in the next entry was measured against the entry being
        // removed. Its span file is rewritten without that figure, so historyWithSpans recounts
        // against the entry before. The result is not checked, and the removal goes on either way.
        if (readSpanFile(spanPath(next->path), span, counted) && counted != kNotCounted)
            keepEntrySpan(next->name, span);
    }
    if (!removeFile(entry->path)) {
        error = entry->path + ": " + std::strerror(errno);
        return false;
    }
    // The span file goes after the entry, and its removal is not checked.
    removeFile(spanPath(entry->path));
    return true;
}

std::vector<HistoryEntrySpan> historyWithSpans()
{
    std::vector<HistoryEntrySpan> shown;
    const auto loggerOf = [](const std::string &name) { return name.substr(0, name.find('/')); };
    for (const HistoryEntry &entry : listHistory()) {
        HistoryEntrySpan row;
        row.entry = entry;
        size_t counted = kNotCounted;
        row.readable = entrySpan(entry, row.span, row.error, &counted);
        const std::string logger = loggerOf(entry.name);
        // Rows are in name order, so one logger's rows are adjacent. The previous row counts only
        // when it has the same serial.
        const HistoryEntrySpan *before =
            !shown.empty() && loggerOf(shown.back().entry.name) == logger ? &shown.back() : nullptr;
        // Entries kept under serial 0 are never compared with each other.
        if (logger == "0") {
            row.comparison.kind = ReadoutComparison::Kind::serialUnknown;
        } else if (before == nullptr) {
            row.comparison.kind = ReadoutComparison::Kind::firstReadout;
        } else if (!before->readable || !row.readable) {
            row.comparison.kind = ReadoutComparison::Kind::previousUnreadable;
            // Shows this row's error when the previous row was readable; otherwise it shows the
            // previous row's error.
            row.comparison.error = before->readable ? row.error : before->error;
        } else {
            // Counted when the readout was kept; else, without the records'
            // times, those beyond the previous readout's records still on the
            // logger, which holds while the ring has not wrapped.
            const RecordSpan &previous = before->span;
            size_t newRecords = counted;
            if (newRecords == kNotCounted) {
                newRecords = row.span.records;
                // Without a stored count, overlapping spans count only the growth. For example,
                // previous 4000 and current 4500 give 500 new. Spans that do not overlap, or that
                // have no times, count every current record as new.
                if (row.span.dated() && previous.dated() && row.span.oldest <= previous.newest)
                    newRecords = row.span.records > previous.records ? row.span.records - previous.records : 0;
            }
            row.comparison = compareSpans(previous, row.span, newRecords, ringIsFull(row.span.records));
        }
        if (before != nullptr) {
            row.comparison.previousEntry = before->entry.name;
            // 0 when the previous entry's name does not parse as a time.
            row.comparison.previousTime = entryTime(before->entry.name).value_or(0);
        }
        shown.push_back(std::move(row));
    }
    return shown;
}

}  // namespace trk7700::client
