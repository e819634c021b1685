/*
 * Runs the maintenance commands through the context's call, which takes a label, a piece of work
 * returning a result, and a continuation that handles it. Upgrading and reading the image version
 * both go through readImageIn. It reads the image's version from a folder; when no image is found,
 * it offers the file dialog once and repeats the read in the chosen file's folder, which becomes
 * imageFolder_ for later reads and for the upgrade. Upgrading and erasing ask first, with Nein as
 * the default. The GPS time, erasing and a failed upgrade end by handing their result and status
 * words to finishDeviceCommand.
 */
#include "form_maintenance.h"

#include "form_model_parts.h"

#include <filesystem>
#include <utility>

namespace trk7700::form {

// imageFolder_ starts as the fixed firmware folder from the context's places and changes only when
// the user picks an image elsewhere.
MaintenanceCommands::MaintenanceCommands(CommandContext &context, ConnectionCommands &connection)
    : context_(context), connection_(connection), imageFolder_(context.places.firmwareFolder)
{
}

void MaintenanceCommands::readImage(std::function<void(const ImageVersion &)> then)
{
    readImageIn(imageFolder_, true, std::move(then));
}

// A folder without the image need not send the user to a file manager: the
// file dialog opens in it, and the image chosen is read (and sent) from its folder.
void MaintenanceCommands::readImageIn(const std::string &folder, bool mayChoose,
                                      std::function<void(const ImageVersion &)> then)
{
    context_.call<ImageVersion>(
        TextId::readingImage,
        [this, folder] {
            ImageVersion image;
            image.call = context_.library.readBinFileFwVersion(image.version, folder);
            return image;
        },
        [this, folder, mayChoose, then = std::move(then)](const ImageVersion &image) {
            const int32_t result = image.call.result;
            // Only these two results count as no image. Any other failure, a broken image among
            // them, goes to then unchanged, without a dialog.
            const bool noImage = result == return_error_bin_file_path || result == return_can_not_open_bin_file;
            // The dialog is offered only on the first read and never while the window is closing.
            // changed() redraws the window before the modal dialog opens.
            if (noImage && mayChoose && !context_.runner.closing()) {
                context_.changed();
                const auto chosen = context_.host.chooseImageFile(folder, kFirmwareImageName);
                if (chosen && !chosen->empty()) {
                    // The library reads from a folder, not a file, so the chosen file's parent is
                    // taken, with a separator added when it lacks one; on Windows, C:\fw\image.bin
                    // gives C:\fw\.
                    std::string chosenFolder = std::filesystem::path(*chosen).parent_path().string();
                    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
                    if (chosenFolder.empty() || chosenFolder.back() != separator) chosenFolder += separator;
                    imageFolder_ = chosenFolder;
                    // mayChoose is false here, so a chosen folder that still holds no image ends
                    // in then with that failure rather than in a second dialog.
                    readImageIn(chosenFolder, false, then);
                    return;
                }
            }
            // Reached on success, on any failure other than a missing image, and when the dialog
            // was cancelled or returned an empty path.
            then(image);
        });
}

// The image's version is read first, so that the question can name both
// versions; a broken image is told as the upgrade itself would tell it.
void MaintenanceCommands::upgradeFirmware()
{
    readImage([this](const ImageVersion &image) {
        const int32_t result = image.call.result;
        if (result != return_read_binfile_FW_version_successful) {
            // A call that was not made returns without any status or box from this command.
            if (!image.call.made()) return;
            const std::string words = text(TextId::nothingSent, {imageFailureWords(imageFolder_, result)});
            context_.setStatus(words);
            // Only image check failures add a box; other failures reach just the status line.
            if (isImageCheckFailure(result)) context_.message({TextId::libraryResult, {resultName(result)}, words});
            return;
        }
        // When the connection has no firmware version yet, the question names it with the
        // unknownVersion text.
        const std::string current =
            connection_.firmwareVersion.empty() ? text(TextId::unknownVersion) : connection_.firmwareVersion;
        const Message question{TextId::upgradeQuestion, {current, image.version}, text(TextId::upgradeKeepConnected)};
        context_.changed();
        // Any answer but Ja, including the default Nein, stops before anything is sent.
        if (context_.host.ask(question, Answer::no) != Answer::yes) {
            context_.setStatus(text(TextId::upgradeCancelled));
            return;
        }
        sendFirmware(image.version);
    });
}

void MaintenanceCommands::sendFirmware(const std::string &imageVersion)
{
    // The port is taken now and captured, so the work uses the port the upgrade was asked on.
    const int32_t port = connection_.comPort;
    context_.call<LinkCall>(
        TextId::upgrading, [this, port] { return context_.library.fwUpgrade(port, imageFolder_); },
        [this, imageVersion](const LinkCall &call) {
            context_.setBar(Bar::hidden);
            const int32_t result = call.result;
            if (result == return_upgrade_firmware_successful) {
                const std::string words = text(TextId::upgradeSent, {imageVersion});
                // The logger restarts with the new firmware and the library has
                // left dump mode: the version shown is no longer the logger's.
                connection_.showNotConnected();
                // The label keeps its caption with "?" in place of the version until the logger is
                // read again.
                context_.view.firmwareVersion = text(TextId::firmwareVersion, {"?"});
                context_.setStatus(words);
                context_.message({TextId::libraryResult, {resultName(result)}, {}});
                context_.message({TextId::upgradeFinish, {}, words});
                return;
            }
            std::string words;
            // Lost dump mode and image check failures get a box. Time-out and checksum errors get
            // only words. A made call with any other result gets the upgradeUnclear words. A call
            // not made leaves words empty.
            if (result == return_not_dump_mode) {
                words = resultWords(result, text(TextId::connectionLost));
                context_.message({TextId::libraryResult, {resultName(result)}, words});
            } else if (isImageCheckFailure(result)) {
                words = imageFailureWords(imageFolder_, result);
                context_.message({TextId::libraryResult, {resultName(result)}, words});
            } else if (result == return_device_time_out) {
                words = resultWords(result, text(TextId::upgradeNotConfirmed));
            } else if (result == return_device_checksum_error) {
                words = resultWords(result, text(TextId::upgradeChecksum));
            } else if (call.made()) {
                words = resultWords(result, text(TextId::upgradeUnclear));
            }
            // For return_not_dump_mode empty words are handed on. Every other failure passes its
            // words, which may be empty.
            connection_.finishDeviceCommand(result, result == return_not_dump_mode ? std::string() : words);
        },
        context_.busyWithElapsed(TextId::upgrading));
}

void MaintenanceCommands::readImageVersion()
{
    readImage([this](const ImageVersion &image) {
        const int32_t result = image.call.result;
        if (result == return_read_binfile_FW_version_successful) {
            context_.view.imageVersion = text(TextId::imageVersion, {image.version});
            // The label lies under the photo.
            context_.setStatus(context_.view.imageVersion);
            context_.message({TextId::libraryResult, {resultName(result)}, context_.view.imageVersion});
        } else if (image.call.made()) {
            const std::string words = imageFailureWords(imageFolder_, result);
            context_.setStatus(words);
            if (isImageCheckFailure(result)) context_.message({TextId::libraryResult, {resultName(result)}, words});
        }
    });
}

void MaintenanceCommands::readLibraryVersion()
{
    // Pairs the call with the text it filled, so both reach the continuation as one value.
    struct LibraryVersion {
        LinkCall call;
        std::string version;
    };
    context_.call<LibraryVersion>(
        TextId::readingLibraryVersion,
        [this] {
            LibraryVersion version;
            version.call = context_.library.readDllVersion(version.version);
            return version;
        },
        [this](const LibraryVersion &version) {
            if (version.call.result == return_read_dll_version_successful) {
                // Shown where the other maintenance results are; the "NMEA" caption stays.
                context_.view.libraryVersion = text(TextId::libraryVersion, {version.version});
                context_.setStatus(context_.view.libraryVersion);
            } else if (version.call.made()) {
                context_.setStatus(resultWords(version.call.result, text(TextId::libraryVersionUnknown)));
            }
        });
}

void MaintenanceCommands::readGpsTime()
{
    struct GpsTime {
        LinkCall call;
        // Each output starts as a blank, as the buffers handed to the library do.
        uint8_t hour = ' ', minute = ' ', second = ' ', year = ' ', month = ' ', day = ' ';
    };
    context_.call<GpsTime>(
        TextId::readingGpsTime,
        [this] {
            GpsTime time;
            time.call = context_.library.readGpsUtcTimeDate(time.hour, time.minute, time.second, time.year, time.month,
                                                            time.day);
            return time;
        },
        [this](const GpsTime &time) {
            const int32_t result = time.call.result;
            std::string words;
            const auto tell = [this, result](const std::string &told) {
                context_.setStatus(told);
                context_.message({TextId::libraryResult, {resultName(result)}, told});
            };
            switch (result) {
            case return_read_gps_utc_time_successful: {
                // As received, without leading zeros or range checks.
                FormView &view = context_.view;
                // The values go in the order hour, minute, second, day, month, year, as the
                // gpsTime text takes them.
                view.gpsTime = text(TextId::gpsTime, {std::to_string(time.hour), std::to_string(time.minute),
                                                      std::to_string(time.second), std::to_string(time.day),
                                                      std::to_string(time.month), std::to_string(time.year)});
                // Leading blanks of the label are dropped before it is put into the status words
                // and the box.
                const size_t first = view.gpsTime.find_first_not_of(' ');
                words = text(TextId::gpsTimeShown, {view.gpsTime.substr(first)});
                tell(words);
                break;
            }
            case return_not_dump_mode:
                words = resultWords(result, text(TextId::gpsTimeNotConnected));
                tell(words);
                break;
            case return_read_gps_utc_time_invalid:
                words = resultWords(result, text(TextId::gpsTimeInvalid));
                tell(words);
                break;
            // Other results show no box. A made call gets gpsTimeUnknown words, which reach only
            // finishDeviceCommand.
            default:
                if (time.call.made()) words = resultWords(result, text(TextId::gpsTimeUnknown));
                break;
            }
            // Every result, success included, is handed on with its words.
            connection_.finishDeviceCommand(result, words);
        });
}

// Erasing cannot be undone: it is asked first, Nein being the default, and
// the question warns when the log was not read out since connecting.
void MaintenanceCommands::erase()
{
    // The warning is added only when readoutSinceConnect is false; otherwise the extra text is
    // empty.
    const Message question{
        TextId::eraseQuestion, {}, connection_.readoutSinceConnect ? "" : text(TextId::eraseNotReadOut)};
    context_.changed();
    if (context_.host.ask(question, Answer::no) != Answer::yes) {
        context_.setStatus(text(TextId::notErased));
        return;
    }
    eraseAfterQuestion();
}

void MaintenanceCommands::eraseAfterQuestion()
{
    const int32_t port = connection_.comPort;
    context_.call<LinkCall>(
        TextId::erasing, [this, port] { return context_.library.eraseAllDb(port); },
        [this](const LinkCall &call) {
            // The progress bar is hidden first, whatever the result.
            context_.setBar(Bar::hidden);
            std::string words;
            switch (call.result) {
            // Success answers with a box alone, leaving words empty.
            case return_erase_db_successful: context_.message({TextId::eraseDone, {}, {}}); break;
            case return_not_dump_mode:
                // Lost dump mode is told in a box, and finishDeviceCommand gets empty words.
                context_.message({TextId::notConnected, {}, resultWords(call.result, text(TextId::connectionLost))});
                break;
            case return_device_time_out:
                // A time-out both sets the status and shows the no-answer box, since whether the
                // log was erased is unclear.
                words = resultWords(call.result, text(TextId::eraseUnclear));
                context_.setStatus(words);
                context_.message({TextId::loggerNoAnswer, {}, words});
                break;
            default:
                // Any other made result only passes words on; a call not made passes none.
                if (call.made()) words = resultWords(call.result, text(TextId::eraseUnclear));
                break;
            }
            connection_.finishDeviceCommand(call.result, words);
        },
        context_.busyWithElapsed(TextId::erasing));
}

}  // namespace trk7700::form
