#include "readout/readout.h"

#include "figures/map_page.h"
#include "geotag/placed_photos.h"
#include "figures/track_statistics.h"
#include "history/readout_history.h"
#include "readout/side_work.h"
#include "track/track_records.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>

namespace trk7700::client {

struct Readout::SideSteps {
    // The records of the last conversion, for the map page and the figures.
    TrackRecords records;
    // Declared after the records: the work that reads them ends before they go.
    SideWork<CompressedTrackText> compression;
    // GPSBabel's input, read from the text beside the conversion's pass.
    SideWork<PreparedGpsBabelInput> gpsBabelInput{false};
    SideWork<MapPageOutcome> mapPage;
    SideWork<TrackStatistics> figures;
    // The figures as the map page waits for them: computed once for both.
    std::shared_future<TrackStatistics> statistics;
    bool mapPageDone = false, figuresDone = false;
    ~SideSteps()
    {
        if (compression.started()) discardCompressed(compression.take());
    }
};

Readout::Readout(const ReadoutFiles &files, ReadoutOptions options)
    : files_(files), options_(std::move(options)),
      next_(options_.textStaged ? ReadoutStep::placeText : ReadoutStep::convert), side_(std::make_unique<SideSteps>())
{
}

Readout::~Readout() = default;

void Readout::startCompression()
{
    side_->compression.start(options_.watch, [text = files_.trackText, scratch = options_.historyScratch] {
        return compressTrackText(text, scratch);
    });
}

void Readout::startFigures()
{
    // Once for the records of a conversion, whoever asks first.
    if (side_->statistics.valid()) return;
    auto computed = std::make_shared<std::promise<TrackStatistics>>();
    side_->statistics = computed->get_future().share();
    side_->figures.start(options_.watch, [records = &side_->records.records, splitting = options_.splitting, computed] {
        TrackStatistics statistics = trackStatistics(*records, splitting);
        computed->set_value(statistics);
        return statistics;
    });
}

void Readout::releaseRecords()
{
    if ((side_->mapPageDone || !options_.mapPage) && (side_->figuresDone || !options_.figures)) side_->records = {};
}

TrackStatistics Readout::figures()
{
    startFigures();
    TrackStatistics figures = side_->figures.take();
    side_->figuresDone = true;
    releaseRecords();
    return figures;
}

void Readout::startMapPage()
{
    if (side_->mapPage.started()) return;
    // The page shows the dates the files hold: corrected when the user chose
    // so, also where the window asked after the conversion; the records were
    // read so.
    TrackSplitting splitting = options_.splitting;
    if (rolloverToday_ >= 0) splitting.rolloverToday = rolloverToday_;
    // The page shows the figures: it waits for them rather than working them out again.
    startFigures();
    side_->mapPage.start(options_.watch, [records = &side_->records.records, splitting, path = mapPagePath(files_),
                                          photoFolder = options_.mapPhotoFolder, statistics = side_->statistics] {
        MapPageOutcome page;
        page.path = path;
        const auto photos = photoFolder.empty() ? std::vector<MapPhoto>() : placedPhotos({photoFolder});
        page.written =
            client::writeMapPage(*records, splitting, leafletFolder(), path, page.error, photos, &statistics.get());
        return page;
    });
}

ReadoutStep Readout::stepAfter(ReadoutStep done) const
{
    const bool records = conversion_.sentenceLines > 0;
    switch (done) {
    case ReadoutStep::placeText:
        // An empty logger's text that kept an earlier readout: nothing to convert.
        return placed_ == StagedTextOutcome::placed ? ReadoutStep::convert : ReadoutStep::done;
    case ReadoutStep::convert:
        if (!conversion_.ok()) return ReadoutStep::done;
        // GPSBabel reads the NMEA file: the dates are corrected before it runs.
        if (options_.rollover == RolloverDates::ask && datesLookRolledOver()) return ReadoutStep::askRollover;
        [[fallthrough]];
    case ReadoutStep::askRollover:
        if (records && anyGpsBabelFormat(options_.formats)) return ReadoutStep::gpsBabel;
        [[fallthrough]];
    case ReadoutStep::gpsBabel:
        // An empty log draws nothing: an earlier page stays.
        if (records && options_.mapPage) return ReadoutStep::mapPage;
        [[fallthrough]];
    case ReadoutStep::mapPage:
        if (options_.logMemory) return ReadoutStep::logMemory;
        [[fallthrough]];
    case ReadoutStep::logMemory:
        if (records && options_.fromLogger) return ReadoutStep::history;
        [[fallthrough]];
    case ReadoutStep::history:
    case ReadoutStep::done: break;
    }
    return ReadoutStep::done;
}

PlacedText Readout::placeText()
{
    PlacedText placed;
    placed.outcome = placeStagedTrackText(files_, placed.error);
    if (placed.outcome == StagedTextOutcome::cannotPlace && !options_.keepUnplacedText) discardStagedTrackText(files_);
    placed_ = placed.outcome;
    // The history keeps the text as the logger gave it: compressing it need
    // not wait for the files.
    if (placed_ == StagedTextOutcome::placed && options_.fromLogger) startCompression();
    next_ = stepAfter(ReadoutStep::placeText);
    return placed;
}

ConversionOutcome Readout::convert()
{
    if (today_ < 0) today_ = utcDay(std::time(nullptr));
    if (options_.rollover == RolloverDates::correct) rolloverToday_ = today_;
    recordTimes_ = RecordSpanBuilder();
    ConversionChoices choices{options_.formats.perMark, rolloverToday_, &recordTimes_, {}};
    // The map page's records come from the same pass, dated as the page shows them.
    side_->records = {};
    TrackRecordCollector records(rolloverToday_ >= 0 ? rolloverToday_ : options_.splitting.rolloverToday);
    // A record takes two lines of about 75 bytes; no log holds more than its memory.
    std::error_code unknownSize;
    const uintmax_t textBytes = std::filesystem::file_size(files_.trackText, unknownSize);
    if (!unknownSize && (options_.mapPage || options_.figures))
        records.expect(static_cast<size_t>(std::min<uintmax_t>(textBytes / 148 + 1, kLogMemoryRecords)));
    if (options_.mapPage || options_.figures)
        choices.eachDataLine = [&records](const TrackTextLine &line) { records.add(line); };
    // GPSBabel's input comes from the same text with the same dates, beside
    // this pass on a core of its own, so that its runs need not wait for it.
    if (anyGpsBabelFormat(options_.formats))
        side_->gpsBabelInput.start(
            options_.watch,
            [files = files_, gpsBabel = GpsBabelChoices{options_.formats, options_.splitting, rolloverToday_}] {
                return prepareGpsBabelInput(files, gpsBabel);
            });
    conversion_ = convertTrackText(files_, choices);
    side_->records = records.take();
    side_->statistics = {};
    side_->mapPageDone = side_->figuresDone = false;
    next_ = stepAfter(ReadoutStep::convert);
    return conversion_;
}

void Readout::answerRollover(bool correct)
{
    if (correct) {
        rolloverToday_ = today_;
        next_ = ReadoutStep::convert;
        return;
    }
    next_ = stepAfter(ReadoutStep::askRollover);
}

bool Readout::datesLookRolledOver() const
{
    return conversion_.ok() && rolloverToday_ < 0 && client::datesLookRolledOver(conversion_.newestDay, today_);
}

std::vector<ExportTarget> Readout::gpsBabelTargets() const { return exportTargets(files_, options_.formats); }

GpsBabelReport Readout::makeGpsBabelFiles()
{
    const GpsBabelChoices choices{options_.formats, options_.splitting, rolloverToday_};
    // The map page needs nothing of GPSBabel's: it is made beside its runs.
    if (options_.mapPage && conversion_.sentenceLines > 0) startMapPage();
    if (options_.figures) startFigures();
    PreparedGpsBabelInput prepared;
    if (side_->gpsBabelInput.started()) prepared = side_->gpsBabelInput.take();
    GpsBabelReport report = client::makeGpsBabelFiles(
        files_, choices, options_.watch, options_.programs != nullptr ? *options_.programs : waitingProgramRunner(),
        std::move(prepared));
    next_ = stepAfter(ReadoutStep::gpsBabel);
    return report;
}

MapPageOutcome Readout::writeMapPage()
{
    startMapPage();
    MapPageOutcome page = side_->mapPage.take();
    side_->mapPageDone = true;
    releaseRecords();
    next_ = stepAfter(ReadoutStep::mapPage);
    return page;
}

LogMemoryOutcome Readout::reportLogMemory()
{
    LogMemoryOutcome memory;
    memory.fill.used = recordTimes_.span().records;
    const std::optional<SettingsRead> settings =
        options_.loggingSettings ? options_.loggingSettings() : std::optional<SettingsRead>();
    memory.forecast = forecastMemory(memory.fill, settings, recordTimes_.recentSecondsPerRecord());
    next_ = stepAfter(ReadoutStep::logMemory);
    return memory;
}

HistoryOutcome Readout::keepInHistory()
{
    HistoryOutcome kept;
    uint32_t number = 0;
    if (const auto *known = std::get_if<uint32_t>(&options_.serialNumber)) {
        number = *known;
    } else if (const auto *reader = std::get_if<SerialReader>(&options_.serialNumber); reader && *reader) {
        const std::optional<uint32_t> read = (*reader)();
        kept.serialUnknown = !read;
        number = read.value_or(0);
    }
    // The previous readout is found before this one joins the history.
    const std::optional<HistoryEntry> previous = number != 0 ? latestEntryOf(number) : std::nullopt;
    if (!side_->compression.started()) startCompression();
    kept.entry = keepCompressed(side_->compression.take(), number, std::time(nullptr), kept.error);
    const RecordSpan span = recordTimes_.span();
    size_t newRecords = kNotCounted;
    if (number == 0) {
        kept.comparison.kind = ReadoutComparison::Kind::serialUnknown;
    } else if (previous) {
        RecordSpan before;
        std::string error;
        if (entrySpan(*previous, before, error)) {
            newRecords = before.dated() ? recordTimes_.recordsAfter(before.newest) : span.records;
            kept.comparison = compareSpans(before, span, newRecords, ringIsFull(span.records));
        } else {
            kept.comparison.kind = ReadoutComparison::Kind::previousUnreadable;
            kept.comparison.error = error;
        }
        kept.comparison.previousEntry = previous->name;
        kept.comparison.previousTime = entryTime(previous->name).value_or(0);
    }
    if (kept.kept()) keepEntrySpan(kept.entry, span, newRecords);
    next_ = stepAfter(ReadoutStep::history);
    return kept;
}

}  // namespace trk7700::client
