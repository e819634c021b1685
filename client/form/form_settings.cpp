/*
 * Runs the settings page's two logger commands through the context's call, whose first lambda asks
 * the library using a copied port and whose second updates the view, the status and the connection
 * afterwards. Reading fills the page from what settingsPageFor makes of the logger's values and
 * keeps the knots exactly as read. editMinSpeed drops those knots once the speed text changes, and
 * store checks the speed field only when they are gone. Storing checks each field in force, lets
 * settingsToStore refuse the page, sends it, and hands the outcome's words to finishDeviceCommand.
 */
#include "form_settings.h"

#include "form_model_parts.h"

#include "settings/settings_fields.h"

namespace trk7700::form {

SettingsCommands::SettingsCommands(CommandContext &context, ConnectionCommands &connection)
    : context_(context), connection_(connection)
{
}

void SettingsCommands::editMinSpeed(const std::string &entry)
{
    // Only a change of text clears the knots read. Typing the same value again keeps them, so
    // store sends the logger's own knots and skips the speed check.
    if (entry != context_.view.minSpeedText) minSpeedKnotsRead_.clear();
    context_.view.minSpeedText = entry;
}

void SettingsCommands::read(const std::function<void()> &then)
{
    // With no port chosen, the read is told as impossible, yet then still runs so that a
    // connection sequence waiting on it goes on.
    if (context_.view.selectedPort < 0) {
        context_.message({TextId::selectComPortSettings, {}, text(TextId::selectComPort)});
        if (then) then();
        return;
    }
    // The list index counts from zero and port numbers from one, so the third entry (index 2)
    // becomes port 3.
    connection_.comPort = context_.view.selectedPort + 1;
    struct SettingValues {
        LinkCall call;
        client::SettingsRead read;
    };
    // The worker lambda gets the port as a copy rather than reading connection_ while it runs.
    const int32_t port = connection_.comPort;
    context_.call<SettingValues>(
        TextId::readingSettings,
        [this, port] {
            SettingValues values;
            auto &read = values.read;
            // The library writes the five values into read by reference; the call's result below
            // decides whether they are used at all.
            values.call = context_.library.readSettingValue(port, read.timeInterval, read.distanceInterval,
                                                            read.vibration, read.tag, read.minSpeedKnots);
            return values;
        },
        [this, then](const SettingValues &values) {
            FormView &view = context_.view;
            switch (values.call.result) {
            case return_read_setting_value_successful: {
                const auto shown = client::settingsPageFor(values.read);
                view.logByTime = shown.byTime;
                // The page always shows exactly one of the two modes, each the opposite of the
                // other.
                view.logByDistance = !shown.byTime;
                // A text that the logger's values do not give leaves the page's earlier entry in
                // place.
                if (shown.timeText) view.timeText = *shown.timeText;
                if (shown.distanceText) view.distanceText = *shown.distanceText;
                view.vibration = shown.vibration;
                view.tag = shown.tag;
                view.minSpeedText = shown.minSpeedText;
                // Kept so that a later store can hand these knots back unchanged while the speed
                // text stays as shown.
                minSpeedKnotsRead_ = shown.minSpeedKnotsRead;
                connection_.settings = values.read;
                // While connecting, the connection's words follow.
                if (!then) context_.setStatus(text(TextId::settingsReadStatus));
                context_.changed();
                break;
            }
            default: break;
            }
            // Words are made only for a call that reached the library and failed for a reason
            // other than the lost dump mode, which the settle callback words itself. A success or
            // an unmade call leaves notRead empty and the status untouched.
            const std::string notRead = values.call.made() && values.call.result != return_not_dump_mode &&
                                                values.call.result != return_read_setting_value_successful
                                            ? resultWords(values.call.result, text(TextId::settingsNotRead))
                                            : std::string();
            if (!notRead.empty()) context_.setStatus(notRead);
            // A read that found the connection gone leaves the window unconnected;
            // the check of the connection must not wipe why the settings are missing.
            connection_.settle(values.call.result, [this, then, notRead](bool lost) {
                if (lost)
                    context_.setStatus(resultWords(return_not_dump_mode, text(TextId::connectionLost)));
                else if (!notRead.empty())
                    context_.setStatus(notRead);
                if (then) then();
            });
        });
}

// Every field in force must hold a whole number within the logger's range;
// otherwise nothing is sent.
void SettingsCommands::store()
{
    if (!connection_.takeSelectedPort(TextId::selectComPortSettings)) return;
    const FormView &view = context_.view;
    struct Field {
        bool inForce;
        const std::string &entry;
        client::SettingsField field;
        TextId name;
        TextId unit;
    };
    const Field fields[] = {
        {view.logByTime, view.timeText, client::SettingsField::timeInterval, TextId::timeFieldName,
         TextId::secondsUnit},
        {view.logByDistance, view.distanceText, client::SettingsField::distanceInterval, TextId::distanceFieldName,
         TextId::metresUnit},
        {minSpeedKnotsRead_.empty(), view.minSpeedText, client::SettingsField::minSpeed, TextId::minSpeedFieldName,
         TextId::kmhUnit},
    };
    // Only the first failing field in force is told, and the command stops there; a field not in
    // force may hold anything. Example: with logging by time and "abc" in the time field, the
    // check stops at the first row even if the speed is also bad.
    for (const Field &field : fields) {
        // The page allows blanks around the number.
        if (!field.inForce ||
            client::readField(field.field, trimmedEntry(field.entry)).refusal == client::FieldEntry::Refusal::none)
            continue;
        const client::FieldRange range = client::rangeOf(field.field);
        // The message shows the entry as typed, untrimmed, together with the field's fewest and
        // most and its unit.
        context_.message({TextId::fieldNotWhole,
                          {text(field.name), std::to_string(range.fewest), std::to_string(range.most), text(field.unit),
                           field.entry},
                          {}});
        return;
    }

    client::SettingsPage page;
    page.byTime = view.logByTime;
    page.byDistance = view.logByDistance;
    page.timeText = view.timeText;
    page.distanceText = view.distanceText;
    page.minSpeedText = view.minSpeedText;
    page.minSpeedKnotsRead = minSpeedKnotsRead_;
    page.vibration = view.vibration;
    page.tag = view.tag;
    const auto store = client::settingsToStore(page);
    if (store.refused != client::PageStore::Refused::none) {
        // Only a speed read from the logger beyond a byte of knots gets here.
        context_.message({TextId::settingsNotStored, {resultName(return_log_min_speed_over_20_knot_error)}, {}});
        return;
    }

    const int32_t port = connection_.comPort;
    const client::SettingsToStore settings = store.settings;
    context_.call<LinkCall>(
        TextId::storingSettings,
        [this, port, settings] {
            return context_.library.settingDevice(port, settings.timeInterval, settings.distanceInterval,
                                                  settings.vibration, settings.tag, context_.places.voicePromptFolder,
                                                  settings.minSpeedKnots);
        },
        [this, settings](const LinkCall &call) {
            context_.setBar(Bar::hidden);
            const int32_t result = call.result;
            std::string words;
            if (result == return_setting_device_successful) {
                // The memory's forecast goes by the interval the logger holds now.
                connection_.settings = client::settingsAfterStore(settings, connection_.settings);
                context_.message({TextId::settingsStored, {}, {}});
            } else if (isToldByName(result))
                context_.message({TextId::libraryResult,
                                  {resultName(result)},
                                  result == return_not_dump_mode ? resultWords(result, text(TextId::connectionLost))
                                                                 : resultWords(result, text(TextId::storeUnclear))});
            else if (result == return_device_time_out)
                words = resultWords(result, text(TextId::storeNoAnswer));
            else if (result == return_device_checksum_error)
                words = resultWords(result, text(TextId::storeChecksum));
            else if (call.made())
                words = resultWords(result, text(TextId::storeUnclear));
            connection_.finishDeviceCommand(result, words);
        },
        context_.busyWithElapsed(TextId::storingSettings));
}

}  // namespace trk7700::form
