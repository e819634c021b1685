// trk7700 settings: shows the recording settings, or changes them.
#include "advice.h"
#include "binding/result_meaning.h"
#include "binding/result_text.h"
#include "system/shipped_files.h"
#include "commands.h"
#include "settings/settings_fields.h"
#include "options.h"

#include <cstdio>

namespace trk7700::cli {
namespace {

// The range as text, e.g. fewest 5 and most 10 give "5 to 10".
std::string rangeText(const client::FieldRange &range)
{
    return std::to_string(range.fewest) + " to " + std::to_string(range.most);
}

// The option's check: the field's rule, and what the logger would answer beyond its range.
CLI::Validator fieldCheck(client::SettingsField field, int32_t refusal)
{
    // The range and both messages are made once, when the validator is built, and copied into the
    // lambda.
    const client::FieldRange range = client::rangeOf(field);
    const std::string allowed = "a whole number from " + rangeText(range);
    // Only the above-range message names the library's refusal code.
    const std::string beyond = "the logger would refuse it with " + client::resultText(refusal);
    return CLI::Validator(
        [=](std::string &text) -> std::string {
            using Refusal = client::FieldEntry::Refusal;
            // An empty returned string is CLI11's sign that the value is accepted.
            switch (client::readField(field, text).refusal) {
            case Refusal::none: return {};
            case Refusal::negative: return "'" + text + "' is negative; give " + allowed + ".";
            case Refusal::notANumber: return "'" + text + "' is not a number; give " + allowed + ".";
            case Refusal::aboveRange:
                return "'" + text + "' is more than " + std::to_string(range.most) + "; give " + allowed + " (" +
                       beyond + ").";
            case Refusal::belowRange:
                return "'" + text + "' is less than " + std::to_string(range.fewest) + "; give " + allowed + ".";
            }
            // Reached only by a refusal value outside the listed cases; it lets the text through.
            return {};
        },
        "", "whole number");
}

// The three Option pointers are set in addSettingsCommand and are dereferenced by changes() and
// changeAsked(), so those must run only after the command has been built. count() tells whether an
// option was given, because 0 is a value one can ask for (e.g. --min-speed 0).
struct SettingsOptions {
    unsigned long time = 0, distance = 0, minSpeedKmh = 0;
    std::string tag, vibration;
    CLI::Option *timeOption = nullptr, *distanceOption = nullptr, *minSpeedOption = nullptr;
    bool json = false;
    // Any given number or a non-empty on/off word counts as a change.
    bool changes() const
    {
        return timeOption->count() + distanceOption->count() + minSpeedOption->count() > 0 || !tag.empty() ||
               !vibration.empty();
    }
};

void printSettings(const client::SettingsRead &s, bool json)
{
    const long kmh = client::shownMinSpeedKmh(s.minSpeedKnots);
    // Only one interval is shown: byTime picks time or distance, and in JSON the other one is
    // null.
    const bool byTime = client::logsByTime(s);
    const char *tag = client::tagOn(s) ? "on" : "off";
    const char *vibration = client::vibrationOn(s) ? "on" : "off";
    if (json) {
        std::printf("{\"time_interval_s\": %s, \"distance_interval_m\": %s, \"min_speed_kmh\": %ld, "
                    "\"min_speed_knots\": %u, \"mark_button\": %s, \"vibration\": %s}\n",
                    byTime ? std::to_string(s.timeInterval).c_str() : "null",
                    !byTime ? std::to_string(s.distanceInterval).c_str() : "null", kmh, s.minSpeedKnots,
                    client::tagOn(s) ? "true" : "false", client::vibrationOn(s) ? "true" : "false");
        return;
    }
    if (byTime)
        std::printf("Logging:        every %d s\n", s.timeInterval);
    else
        std::printf("Logging:        every %d m\n", s.distanceInterval);
    // Zero knots means no minimum speed, so that line replaces the km/h figure.
    if (s.minSpeedKnots == 0)
        std::printf("Minimum speed:  none (logs at any speed)\n");
    else
        std::printf("Minimum speed:  %ld km/h (%u %s)\n", kmh, s.minSpeedKnots,
                    s.minSpeedKnots == 1 ? "knot" : "knots");
    std::printf("Mark button:    %s\n", tag);
    std::printf("Vibration:      %s\n", vibration);
}

// What the options ask to change; what they do not name stays as it is.
client::SettingsChange changeAsked(const SettingsOptions &options)
{
    // Fields are set only for options that were given, decided by count() and not by value, so
    // that an explicit 0 still asks for a change.
    client::SettingsChange change;
    if (options.timeOption->count() > 0) change.timeSeconds = static_cast<uint32_t>(options.time);
    if (options.distanceOption->count() > 0) change.distanceMetres = static_cast<uint32_t>(options.distance);
    if (options.minSpeedOption->count() > 0) change.minSpeedKmh = options.minSpeedKmh;
    // Any word other than "on" gives false; the onOff() check on the option keeps the word to on
    // or off.
    if (!options.tag.empty()) change.tag = options.tag == "on";
    if (!options.vibration.empty()) change.vibration = options.vibration == "on";
    return change;
}

// The link call is handed back through call, so callers can tell a call that was not made from one
// the logger refused.
bool readSettings(RunContext &context, Connection &connection, client::SettingsRead &read, client::LinkCall &call)
{
    call = context.library.readSettingValue(connection.comPort(), read.timeInterval, read.distanceInterval,
                                            read.vibration, read.tag, read.minSpeedKnots);
    return call.made() && client::isSuccess(call.result);
}

int settings(RunContext &context, const SettingsOptions &options)
{
    Connection connection(context);
    if (!connection.open()) return kExitFailed;

    client::SettingsRead current;
    client::LinkCall call;
    if (!readSettings(context, connection, current, call)) {
        // A call that was not made ends with kExitFailed and no further message here; a refusal is
        // explained.
        if (!context.callMade(call)) return kExitFailed;
        return context.fail("cannot read the settings: " + explainFailure(call.result));
    }
    // No change option given: the settings are only shown.
    if (!options.changes()) {
        printSettings(current, options.json);
        return kExitOk;
    }

    // The current values and the asked change are merged, so whatever the options do not name is
    // written back as the logger holds it now.
    const client::SettingsToStore store = client::changedSettings(current, changeAsked(options));
    // The voice prompt folder goes with every store, as the help text says.
    const std::string waveFolder = client::voicePromptFolder(TRK7700_DATA_DIR);
    auto progress = context.progress();
    call = context.runOnWorker(
        [&] {
            return context.library.settingDevice(connection.comPort(), store.timeInterval, store.distanceInterval,
                                                 store.vibration, store.tag, waveFolder, store.minSpeedKnots);
        },
        [&] { progress->phase("Storing the settings and the voice prompts..."); },
        "The settings may not have been stored.");
    // The progress display is finished before the result is looked at, so it ends on every path.
    progress->finish("");
    if (!context.callMade(call)) return kExitFailed;
    if (!client::isSuccess(call.result))
        return context.fail("the settings were not stored: " + explainFailure(call.result));
    context.note("Settings stored.");
    // The settings are read back and printed as the logger now holds them.
    client::SettingsRead stored;
    if (!readSettings(context, connection, stored, call))
        return context.fail("the settings were stored but cannot be read back: " +
                            (call.made() ? explainFailure(call.result) : call.failure));
    printSettings(stored, options.json);
    return kExitOk;
}

}  // namespace

void addSettingsCommand(CLI::App &app, RunContext &context, CommandRunner &chosen)
{
    CLI::App *command = app.add_subcommand(
        "settings", "show the recording settings, or change them: what is not named stays as it is, and every "
                    "change also sends the voice prompts");
    auto options = std::make_shared<SettingsOptions>();
    options->timeOption =
        command
            ->add_option("--time", options->time,
                         "log a fix every SECONDS seconds (" +
                             rangeText(client::rangeOf(client::SettingsField::timeInterval)) + ")")
            ->type_name("SECONDS")
            ->check(fieldCheck(client::SettingsField::timeInterval, return_timeInterval_over_3600second_error));
    options->distanceOption =
        command
            ->add_option("--distance", options->distance,
                         "log a fix every METRES metres (" +
                             rangeText(client::rangeOf(client::SettingsField::distanceInterval)) + ")")
            ->type_name("METRES")
            ->check(
                fieldCheck(client::SettingsField::distanceInterval, return_displacementinterval_over_3000meter_error))
            ->excludes(options->timeOption);
    options->minSpeedOption =
        command
            ->add_option("--min-speed", options->minSpeedKmh,
                         "log only above this speed in km/h (" +
                             rangeText(client::rangeOf(client::SettingsField::minSpeed)) + "; 0: any speed)")
            ->type_name("KMH")
            ->check(fieldCheck(client::SettingsField::minSpeed, return_log_min_speed_over_20_knot_error));
    // Tag and vibration are kept as words, where empty means "not given"; onOff() limits them to
    // on or off.
    command->add_option("--tag", options->tag, "the mark button")->type_name("on|off")->check(onOff());
    command->add_option("--vibration", options->vibration, "the vibration sensor")->type_name("on|off")->check(onOff());
    command->add_flag("--json", options->json,
                      "the settings as one JSON object for scripts: time_interval_s, distance_interval_m (one of "
                      "them null), min_speed_kmh, min_speed_knots, mark_button, vibration");
    addPortOption(*command, context);
    addQuietOption(*command, context);
    // The runner is only stored here and runs later, after every option has been checked.
    command->callback(
        [&chosen, &context, options] { chosen = [&context, options] { return settings(context, *options); }; });
}

}  // namespace trk7700::cli
