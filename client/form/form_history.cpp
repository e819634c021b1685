/*
 * Lists the kept readouts for the history dialog and exports a chosen one or converts a broken-off
 * part through the readout commands. historyRows splits each entry name into logger and UTC stamp,
 * turns the stamp into local time and words the point count and time span. showHistory reads the
 * rows on the worker, lets the host choose one and hands the choice to exportEntry. Both exports
 * pass convertFrom a staging function that returns an empty string on success or the error words.
 */
#include "form_history.h"

#include "form_memory_words.h"

#include "folder/readout_folder.h"
#include "history/readout_comparison.h"
#include "history/readout_history.h"
#include "readout/raw_log_text.h"
#include "system/calendar.h"

#include "binding/result_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace trk7700::form {

std::vector<HistoryRow> historyRows()
{
    std::vector<HistoryRow> rows;
    for (const client::HistoryEntrySpan &kept : client::historyWithSpans()) {
        HistoryRow row;
        row.name = kept.entry.name;
        const size_t slash = row.name.find('/');
        // Without a slash the whole name is taken as the logger and the time stays empty.
        row.logger = row.name.substr(0, slash);
        // The time of the readout is the entry's name, in UTC: "2026-12-10T12-00-00Z".
        row.time = slash == std::string::npos ? std::string() : row.name.substr(slash + 1);
        int year = 0;
        unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
        // Only a stamp matching all six fields is converted; any other text is shown as it stands.
        if (std::sscanf(row.time.c_str(), "%4d-%2u-%2uT%2u-%2u-%2uZ", &year, &month, &day, &hour, &minute, &second) ==
            6)
            row.time =
                localMinuteWords(client::daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
        if (!kept.readable) {
            row.points = text(TextId::historyEntryUnreadable, {kept.error});
        } else {
            row.points = groupedNumber(kept.span.records);
            if (kept.span.dated())
                row.span =
                    text(TextId::historySpan, {localMinuteWords(kept.span.oldest), localMinuteWords(kept.span.newest)});
        }
        rows.push_back(row);
    }
    // Rows are shown in the reverse of the order historyWithSpans returns them.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void HistoryCommands::showHistory()
{
    context_.call<std::vector<HistoryRow>>(
        TextId::readingHistory, [] { return historyRows(); },
        [this](const std::vector<HistoryRow> &rows) {
            if (rows.empty()) {
                context_.setStatus(text(TextId::historyEmpty, {client::historyFolder()}));
                return;
            }
            context_.changed();
            const auto chosen = context_.host.chooseHistoryEntry(rows);
            // A cancelled choice or an index past the rows exports nothing and only reports how
            // many entries were shown.
            if (!chosen || *chosen >= rows.size()) {
                context_.setStatus(text(TextId::historyShown, {std::to_string(rows.size())}));
                return;
            }
            exportEntry(rows[*chosen].name);
        });
}

namespace {

// "1234/2026-12-10T12-00-00Z" as a part of file names: "-1234-2026-12-10T12-00-00Z".
std::string entryStamp(const std::string &name)
{
    std::string stamp = "-" + name;
    for (char &c : stamp)
        if (c == '/' || c == '\\') c = '-';
    return stamp;
}

}  // namespace

void HistoryCommands::exportEntry(const std::string &name)
{
    const client::ReadoutFiles files = client::readoutFiles(context_.view.folder, entryStamp(name));
    readout_.convertFrom(files, TextId::historyEntryNotExported, name,
                         [name](const std::string &staged) -> std::string {
                             std::string error;
                             return client::restoreFromHistory(name, staged, error) ? std::string() : error;
                         });
}

void HistoryCommands::convertBrokenOffPart(const std::string &part)
{
    const std::filesystem::path path(part);
    // "Wayfolk-broken-off-<time>.sr" gives "Wayfolk-broken-off-<time>.txt", ".nmea", ...
    std::string stamp = path.stem().string();
    // A leading "Wayfolk" (7 characters) is cut off, leaving "-broken-off-<time>" as the stamp for
    // the converted files' names.
    if (stamp.rfind("Wayfolk", 0) == 0) stamp = stamp.substr(7);
    const client::ReadoutFiles files = client::readoutFiles(path.parent_path().string(), stamp);
    readout_.convertFrom(files, TextId::brokenOffPartNotConverted, part,
                         [part](const std::string &staged) -> std::string {
                             const client::RawLogText made = client::trackTextFromRawLog(part, staged);
                             // A staging error takes precedence; otherwise a text not made is
                             // worded from the raw log's result code.
                             if (!made.scratchError.empty()) return made.scratchError;
                             return made.made ? std::string() : client::resultText(made.result);
                         });
}

}  // namespace trk7700::form
