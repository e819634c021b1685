#pragma once
// The readout after the library's track text is in place, one sequence for
// the window and the command line: the staged text takes its name, the NMEA
// and mark files, the week-rollover check, GPSBabel's files, the map page and
// the history, in this order and under these conditions, written here once.
// The front end asks next(), runs that step where it must (each one blocks,
// so a worker runs it), puts its typed outcome into words and asks again.
// Steps that do not depend on each other begin early beside the others: the
// history's compression once the text is in place, the map page beside
// GPSBabel; their step then waits for them. No words for the user here.
#include "figures/track_statistics.h"
#include "folder/readout_folder.h"
#include "gpsbabel/gpsbabel_files.h"
#include "history/readout_comparison.h"
#include "readout/log_memory.h"
#include "readout/nmea_files.h"
#include "readout/readout_staging.h"
#include "system/program_runner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trk7700::client {

// The logger's serial number, under which the history keeps a readout: known
// already, or read when the entry is made (nullopt: not to be had, the entry
// is kept under 0).
using SerialReader = std::function<std::optional<uint32_t>()>;
using LoggerSerial = std::variant<uint32_t, SerialReader>;

// The recording settings the logger holds, for the forecast of its memory:
// nullopt when they are not to be had.
using LoggingSettingsReader = std::function<std::optional<SettingsRead>()>;

// Dates 1024 weeks early (GPS week rollover of old receivers).
enum class RolloverDates {
    keep,     // as the logger gave them; datesLookRolledOver() says whether they look early
    correct,  // moved on by 1024 weeks from the first conversion on
    ask,      // when they look early, the askRollover step comes before GPSBabel
};

// What one readout is to make. Where the window and the command line differ
// on purpose, it is an option here, with the reason.
struct ReadoutOptions {
    ExportOptions formats;     // KML, PLT, GPX, the date in the names, a file per mark
    TrackSplitting splitting;  // trips and days in the KML and GPX files and on the map page
    // The window asks when the dates look early, between the conversion and
    // GPSBabel; the command line cannot stop to ask a script: it corrects
    // with --week-rollover and otherwise keeps the dates and advises.
    RolloverDates rollover = RolloverDates::keep;
    // The window always writes the map page, to offer "Karte" beside it; the
    // command line only with --map, its user naming the files wanted.
    bool mapPage = false;
    // The photos of this folder that hold a position are markers on the map page.
    std::string mapPhotoFolder;
    // The command line prints the figures of the trips after the files; the
    // window shows them on the map page.
    bool figures = false;
    // The text lies under its staged name (after a readout, or convert's
    // input); false: the track text in place is converted again (the
    // window's "Konvertieren").
    bool textStaged = true;
    // A staged text that cannot take its name: the window leaves it and says
    // where the data lies; the command line removes it with its scratch.
    bool keepUnplacedText = false;
    // Only a readout of the logger goes to the history, not a conversion of
    // a text that was read before.
    bool fromLogger = false;
    // The window reads the serial number at connect and gives it here (a
    // reader when that failed); the command line reads it at keep time, from
    // the logger it is still connected to.
    LoggerSerial serialNumber = uint32_t{0};
    // The log memory's fill and forecast come after a readout of the logger
    // and of a raw log of its memory, not after a text converted again.
    bool logMemory = false;
    // The settings for the forecast: the window read them at connect, the
    // command line reads them from the logger it is still connected to.
    // Without a reader the forecast goes by the log's own pace.
    LoggingSettingsReader loggingSettings;
    // Who runs GPSBabel (the real program when null), and who learns of its
    // processes and waiting threads: the command line, whose workers a
    // signal parks and whose children it ends.
    ProgramRunner *programs = nullptr;
    ProgramWatch watch;
    // The command line learns the history entry's scratch name before it is
    // written, so that a signal removes it.
    std::function<void(const std::string &)> historyScratch;
};

enum class ReadoutStep { placeText, convert, askRollover, gpsBabel, mapPage, logMemory, history, done };

struct PlacedText {
    StagedTextOutcome outcome = StagedTextOutcome::cannotPlace;
    std::string error;  // with cannotPlace
};

struct MapPageOutcome {
    std::string path;  // the page, written or not
    bool written = false;
    std::string error;  // why it was not written
};

// How full the log memory is and how long the logger can still log.
struct LogMemoryOutcome {
    MemoryFill fill;
    MemoryForecast forecast;
};

struct HistoryOutcome {
    std::string entry;             // "<serial>/<time>"; empty when it could not be kept
    std::string error;             // why not
    bool serialUnknown = false;    // kept under 0: the serial number was not to be had
    ReadoutComparison comparison;  // against the logger's previous readout in the history
    bool kept() const { return !entry.empty(); }
};

class Readout {
public:
    Readout(const ReadoutFiles &files, ReadoutOptions options);
    Readout(const Readout &) = delete;
    Readout &operator=(const Readout &) = delete;
    // Waits for the work begun beside the steps; a compressed text that no
    // step kept is removed.
    ~Readout();

    const ReadoutFiles &files() const { return files_; }
    ReadoutStep next() const { return next_; }

    // The steps. Each blocks and leads to the next; call only the one next() names.
    PlacedText placeText();
    ConversionOutcome convert();
    // The answer to askRollover: true converts again with the dates corrected.
    void answerRollover(bool correct);
    GpsBabelReport makeGpsBabelFiles();
    MapPageOutcome writeMapPage();
    LogMemoryOutcome reportLogMemory();
    HistoryOutcome keepInHistory();

    // After convert: what it made.
    const ConversionOutcome &conversion() const { return conversion_; }
    size_t records() const { return conversion_.sentenceLines / 2; }
    // With figures, after convert: the figures of its records, split as the
    // files are (made beside GPSBabel when its step ran).
    TrackStatistics figures();
    // Dates kept that lie 1024 weeks or more before today.
    bool datesLookRolledOver() const;
    // The formats GPSBabel is to make, in the table's order.
    std::vector<ExportTarget> gpsBabelTargets() const;

private:
    // The order and the conditions of the steps: the one place they are written.
    ReadoutStep stepAfter(ReadoutStep done) const;
    void startCompression();
    void startMapPage();
    void startFigures();
    // The records are let go once no step needs them.
    void releaseRecords();

    ReadoutFiles files_;
    ReadoutOptions options_;
    ReadoutStep next_;
    StagedTextOutcome placed_ = StagedTextOutcome::cannotPlace;
    ConversionOutcome conversion_;
    RecordSpanBuilder recordTimes_;
    int64_t today_ = -1;          // UTC day of the first conversion
    int64_t rolloverToday_ = -1;  // today_ while dates are corrected, else -1
    // The records of the one pass and the work beside the steps.
    struct SideSteps;
    std::unique_ptr<SideSteps> side_;
};

}  // namespace trk7700::client
