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

// The image's version is read first, so that the question can name both
// versions; a broken image is told as the upgrade itself would tell it.
void FormModel::upgradeFirmware()
{
    struct ImageVersion {
        LinkCall call;
        std::string version;
    };
    call<ImageVersion>(
        TextId::readingImage,
        [this] {
            ImageVersion image;
            image.call = library_.readBinFileFwVersion(image.version, places_.firmwareFolder);
            return image;
        },
        [this](const ImageVersion &image) {
            const int32_t result = image.call.result;
            if (result != return_read_binfile_FW_version_successful) {
                if (!image.call.made()) return;
                const std::string words = text(TextId::nothingSent, {imageFailureWords(places_, result)});
                setStatus(words);
                if (isImageCheckFailure(result)) message({TextId::libraryResult, {resultName(result)}, words});
                return;
            }
            const std::string current =
                loggerFirmwareVersion_.empty() ? text(TextId::unknownVersion) : loggerFirmwareVersion_;
            const Message question{
                TextId::upgradeQuestion, {current, image.version}, text(TextId::upgradeKeepConnected)};
            changed();
            if (host_.ask(question, Answer::no) != Answer::yes) {
                setStatus(text(TextId::upgradeCancelled));
                return;
            }
            sendFirmware(image.version);
        });
}

void FormModel::sendFirmware(const std::string &imageVersion)
{
    const int32_t port = comPort_;
    call<LinkCall>(
        TextId::upgrading, [this, port] { return library_.fwUpgrade(port, places_.firmwareFolder); },
        [this, imageVersion](const LinkCall &call) {
            setBar(Bar::hidden);
            const int32_t result = call.result;
            if (result == return_upgrade_firmware_successful) {
                const std::string words = text(TextId::upgradeSent, {imageVersion});
                // The logger restarts with the new firmware and the library has
                // left dump mode: the version shown is no longer the logger's.
                showNotConnected();
                view_.firmwareVersion = text(TextId::firmwareVersion, {"?"});
                setStatus(words);
                message({TextId::libraryResult, {resultName(result)}, {}});
                message({TextId::upgradeFinish, {}, words});
                return;
            }
            std::string words;
            if (result == return_not_dump_mode) {
                words = resultWords(result, text(TextId::connectionLost));
                message({TextId::libraryResult, {resultName(result)}, words});
            } else if (isImageCheckFailure(result)) {
                words = imageFailureWords(places_, result);
                message({TextId::libraryResult, {resultName(result)}, words});
            } else if (result == return_device_time_out) {
                words = resultWords(result, text(TextId::upgradeNotConfirmed));
            } else if (result == return_device_checksum_error) {
                words = resultWords(result, text(TextId::upgradeChecksum));
            } else if (call.made()) {
                words = resultWords(result, text(TextId::upgradeUnclear));
            }
            finishDeviceCommand(result, result == return_not_dump_mode ? std::string() : words);
        },
        busyWithElapsed(TextId::upgrading));
}

void FormModel::readImageVersion()
{
    struct ImageVersion {
        LinkCall call;
        std::string version;
    };
    call<ImageVersion>(
        TextId::readingImage,
        [this] {
            ImageVersion image;
            image.call = library_.readBinFileFwVersion(image.version, places_.firmwareFolder);
            return image;
        },
        [this](const ImageVersion &image) {
            const int32_t result = image.call.result;
            if (result == return_read_binfile_FW_version_successful) {
                view_.imageVersion = text(TextId::imageVersion, {image.version});
                // The label lies under the photo.
                setStatus(view_.imageVersion);
                message({TextId::libraryResult, {resultName(result)}, view_.imageVersion});
            } else if (image.call.made()) {
                const std::string words = imageFailureWords(places_, result);
                setStatus(words);
                if (isImageCheckFailure(result)) message({TextId::libraryResult, {resultName(result)}, words});
            }
        });
}

void FormModel::readLibraryVersion()
{
    struct LibraryVersion {
        LinkCall call;
        std::string version;
    };
    call<LibraryVersion>(
        TextId::readingLibraryVersion,
        [this] {
            LibraryVersion version;
            version.call = library_.readDllVersion(version.version);
            return version;
        },
        [this](const LibraryVersion &version) {
            if (version.call.result == return_read_dll_version_successful) {
                // Shown where the other maintenance results are; the "NMEA" caption stays.
                view_.libraryVersion = text(TextId::libraryVersion, {version.version});
                setStatus(view_.libraryVersion);
            } else if (version.call.made()) {
                setStatus(resultWords(version.call.result, text(TextId::libraryVersionUnknown)));
            }
        });
}

void FormModel::readGpsTime()
{
    struct GpsTime {
        LinkCall call;
        // Each output starts as a blank, as the buffers handed to the library do.
        uint8_t hour = ' ', minute = ' ', second = ' ', year = ' ', month = ' ', day = ' ';
    };
    call<GpsTime>(
        TextId::readingGpsTime,
        [this] {
            GpsTime time;
            time.call =
                library_.readGpsUtcTimeDate(time.hour, time.minute, time.second, time.year, time.month, time.day);
            return time;
        },
        [this](const GpsTime &time) {
            const int32_t result = time.call.result;
            std::string words;
            switch (result) {
            case return_read_gps_utc_time_successful: {
                // As received, without leading zeros or range checks.
                view_.gpsTime = text(TextId::gpsTime, {std::to_string(time.hour), std::to_string(time.minute),
                                                       std::to_string(time.second), std::to_string(time.day),
                                                       std::to_string(time.month), std::to_string(time.year)});
                const size_t first = view_.gpsTime.find_first_not_of(' ');
                words = text(TextId::gpsTimeShown, {view_.gpsTime.substr(first)});
                setStatus(words);
                message({TextId::libraryResult, {resultName(result)}, words});
                break;
            }
            case return_not_dump_mode:
                words = resultWords(result, text(TextId::gpsTimeNotConnected));
                setStatus(words);
                message({TextId::libraryResult, {resultName(result)}, words});
                break;
            case return_read_gps_utc_time_invalid:
                words = resultWords(result, text(TextId::gpsTimeInvalid));
                setStatus(words);
                message({TextId::libraryResult, {resultName(result)}, words});
                break;
            default:
                if (time.call.made()) words = resultWords(result, text(TextId::gpsTimeUnknown));
                break;
            }
            finishDeviceCommand(result, words);
        });
}

// The dialog opens in the folder the field names; cancelling keeps the field.
void FormModel::chooseFolder()
{
    changed();
    const auto chosen = host_.chooseFolder(view_.folder);
    if (chosen && !chosen->empty()) editFolder(*chosen);
}


// Erasing cannot be undone: it is asked first, Nein being the default, and
// the question warns when the log was not read out since connecting.
void FormModel::erase()
{
    const Message question{TextId::eraseQuestion, {}, readoutSinceConnect_ ? "" : text(TextId::eraseNotReadOut)};
    changed();
    if (host_.ask(question, Answer::no) != Answer::yes) {
        setStatus(text(TextId::notErased));
        return;
    }
    eraseAfterQuestion();
}

void FormModel::eraseAfterQuestion()
{
    const int32_t port = comPort_;
    call<LinkCall>(
        TextId::erasing, [this, port] { return library_.eraseAllDb(port); },
        [this](const LinkCall &call) {
            setBar(Bar::hidden);
            std::string words;
            switch (call.result) {
            case return_erase_db_successful: message({TextId::eraseDone, {}, {}}); break;
            case return_not_dump_mode:
                message({TextId::notConnected, {}, resultWords(call.result, text(TextId::connectionLost))});
                break;
            case return_device_time_out:
                words = resultWords(call.result, text(TextId::eraseUnclear));
                setStatus(words);
                message({TextId::loggerNoAnswer, {}, words});
                break;
            default:
                if (call.made()) words = resultWords(call.result, text(TextId::eraseUnclear));
                break;
            }
            finishDeviceCommand(call.result, words);
        },
        busyWithElapsed(TextId::erasing));
}

}  // namespace trk7700::form
