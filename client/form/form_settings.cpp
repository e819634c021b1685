#include "form_model_parts.h"


#include "system/user_system.h"

#include "binding/result_text.h"
#include "readout/broken_readout.h"
#include "readout/readout_progress.h"
#include "readout/readout_staging.h"
#include "settings/settings_fields.h"
#include "folder/readout_folder.h"
#include "readout/nmea_files.h"
#include "system/program_runner.h"
#include "gpsbabel/gpsbabel_run.h"
#include "track/track_records.h"
#include "system/file_ops.h"
#include "readout/readout.h"
#include "history/readout_history.h"
#include "figures/map_page.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <type_traits>
#include <utility>

namespace trk7700::form {

using client::ConversionOutcome;
using client::ReadoutFiles;

// ---------------------------------------------------------------- settings

// Every field in force must hold a whole number within the logger's range;
// otherwise nothing is sent.
void FormModel::storeSettings()
{
    if (!selectedPortToComPort(TextId::selectComPortSettings)) return;
    struct Field {
        bool inForce;
        const std::string &entry;
        client::FieldRange range;
        TextId name;
        const char *unit;
    };
    const Field fields[] = {
        {view_.logByTime, view_.timeText, client::kTimeIntervalSeconds, TextId::timeFieldName, "Sekunden"},
        {view_.logByDistance, view_.distanceText, client::kDistanceIntervalMetres, TextId::distanceFieldName, "Meter"},
        {minSpeedKnotsRead_.empty(), view_.minSpeedText, client::kMinSpeedKmh, TextId::minSpeedFieldName, "km/h"},
    };
    for (const Field &field : fields) {
        if (!field.inForce || wholeNumberIn(field.entry, field.range)) continue;
        message({TextId::fieldNotWhole,
                 {text(field.name), std::to_string(field.range.fewest), std::to_string(field.range.most), field.unit,
                  field.entry},
                 {}});
        return;
    }

    client::SettingsPage page;
    page.byTime = view_.logByTime;
    page.byDistance = view_.logByDistance;
    page.timeText = view_.timeText;
    page.distanceText = view_.distanceText;
    page.minSpeedText = view_.minSpeedText;
    page.minSpeedKnotsRead = minSpeedKnotsRead_;
    page.vibration = view_.vibration;
    page.tag = view_.tag;
    const auto store = client::settingsToStore(page);
    if (store.refused != client::PageStore::Refused::none) {
        // Only a speed read from the logger beyond a byte of knots gets here.
        message({TextId::settingsNotStored, {resultName(return_log_min_speed_over_20_knot_error)}, {}});
        return;
    }

    const int32_t port = comPort_;
    const client::SettingsToStore settings = store.settings;
    call<LinkCall>(
        TextId::storingSettings,
        [this, port, settings] {
            return library_.settingDevice(port, settings.timeInterval, settings.distanceInterval, settings.vibration,
                                          settings.tag, places_.voicePromptFolder, settings.minSpeedKnots);
        },
        [this](const LinkCall &call) {
            setBar(Bar::hidden);
            const int32_t result = call.result;
            std::string words;
            if (result == return_setting_device_successful)
                message({TextId::settingsStored, {}, {}});
            else if (isToldByName(result))
                message({TextId::libraryResult,
                         {resultName(result)},
                         result == return_not_dump_mode ? resultWords(result, text(TextId::connectionLost))
                                                        : resultWords(result, text(TextId::storeUnclear))});
            else if (result == return_device_time_out)
                words = resultWords(result, text(TextId::storeNoAnswer));
            else if (result == return_device_checksum_error)
                words = resultWords(result, text(TextId::storeChecksum));
            else if (call.made())
                words = resultWords(result, text(TextId::storeUnclear));
            finishDeviceCommand(result, words);
        },
        busyWithElapsed(TextId::storingSettings));
}

}  // namespace trk7700::form
