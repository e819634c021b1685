// The port diagnosis in English on POSIX systems: port folders, links, groups
// and the programs holding a device.
#include "port_words.h"

namespace trk7700::cli {
namespace {

using client::PortDiagnosis;
using Reason = PortDiagnosis::Reason;
using Kind = PortDiagnosis::Kind;

// Appended to the permission-denied wording after the sentence that names the group 'dialout'.
constexpr const char *kDialoutAdvice =
    "add yourself to the group 'dialout' with 'sudo adduser $USER dialout' and log in again";

// COM<n> for a one-based position, so devices[0] of the automatic numbering is shown as COM1.
std::string comName(int comNumber) { return "COM" + std::to_string(comNumber); }

// The noun phrase after "is not a serial device but" in the notSerial wording.
const char *kindWords(Kind kind)
{
    switch (kind) {
    case Kind::regularFile: return "a regular file";
    case Kind::folder: return "a folder";
    case Kind::fifo: return "a FIFO";
    case Kind::socket: return "a socket";
    case Kind::blockDevice: return "a block device";
    case Kind::notTerminal: return "a character device that is no terminal";
    // Kind::other, and any value outside the listed cases, leaves the switch and becomes "no
    // device".
    case Kind::other: break;
    }
    return "no device";
}

// With no holder known, points the user at fuser on the device. Otherwise it names at most the
// first four holders as "name (process pid)" and flags this program's own process.
std::string inUseWords(const PortDiagnosis &d)
{
    if (d.holders.empty())
        return d.port + " is in use by another program (which one is not visible here; 'sudo fuser -v " + d.device +
               "' shows it). Close that program and try again.";
    std::string names;
    bool self = false, modemManager = false;
    // The self and ModemManager flags come only from the holders that are named, the first four.
    for (size_t i = 0; i < d.holders.size() && i < 4; ++i) {
        const auto &holder = d.holders[i];
        self = self || holder.self;
        modemManager = modemManager || holder.name == "ModemManager";
        names += (i == 0 ? "" : ", ") + holder.name + " (process " + std::to_string(holder.pid) +
                 (holder.self ? ", this program itself" : "") + ")";
    }
    // The "another program: " prefix is dropped only when the single holder is this program
    // itself, e.g. "COM3 is in use by trk7700 (process 812, this program itself)."
    std::string text =
        d.port + " is in use by " + (d.holders.size() == 1 && self ? "" : "another program: ") + names + ".";
    // The advice is chosen in order: this program alone first, then ModemManager among the named
    // holders, then the plain request to close the holder.
    if (self && d.holders.size() == 1) return text + " It is probably connected to the logger already.";
    if (modemManager)
        return text + " Keep ModemManager away from the logger with a udev rule (ID_MM_DEVICE_IGNORE, see the "
                      "README), then try again.";
    return text + " Close it and try again.";
}

}  // namespace

// Each reason gets a sentence built from the fields it relies on: the mapping failures use com,
// and the failures after a device was found use port and device.
std::string explainPortFailure(const PortDiagnosis &d)
{
    const std::string &com = d.com;
    switch (d.reason) {
    case Reason::numberedFromOne: return com + " never opens: the ports are numbered from COM1.";
    case Reason::variableEmpty:
        return com + " is not mapped: the environment variable TRK7700_PORT_DIR is set but empty, and while it "
                     "is set it alone defines the ports. Unset it or name a folder of COM<n> links.";
    case Reason::notInVariableFolder:
        return com + " is not mapped: the port directory " + d.folder +
               " (from the environment variable TRK7700_PORT_DIR, which alone defines the ports while it is set) "
               "has no entry " +
               com + ". Link it to the logger's device, e.g. 'ln -s /dev/ttyUSB0 " + d.folder + "/" + com + "'.";
    case Reason::notInPortFolder:
        return com + " is not mapped: the port directory " + d.folder + " has no entry " + com +
               ", and once that folder exists only its entries count (no automatic numbering). Pin the logger "
               "there, e.g. 'ln -s /dev/ttyUSB0 " +
               d.folder + "/" + com + "', or remove the folder.";
    case Reason::notNumbered: {
        std::string present;
        // The devices found now, in their automatic numbering, e.g. {/dev/ttyUSB0, /dev/ttyACM0}
        // gives ": COM1 /dev/ttyUSB0, COM2 /dev/ttyACM0".
        for (size_t i = 0; i < d.devices.size(); ++i)
            present += (i == 0 ? ": " : ", ") + comName(static_cast<int>(i + 1)) + " " + d.devices[i];
        // The count agrees with its verb: one device gives "1 is present now", two give "2 are
        // present now", and none gives "none is present now".
        return com +
               " is not mapped: without a port directory (TRK7700_PORT_DIR or ~/.config/trk7700/ports) the "
               "USB and Bluetooth serial devices (/dev/ttyUSB*, /dev/ttyACM*, /dev/rfcomm*) are numbered "
               "automatically, and " +
               (d.devices.empty() ? std::string("none is present now")
                                  : std::to_string(d.devices.size()) + (d.devices.size() == 1 ? " is" : " are") +
                                        " present now" + present) +
               ". Check that the logger is plugged in and switched on, or pin it to a number in "
               "~/.config/trk7700/ports.";
    }
    case Reason::unplugged: return d.port + " is gone: the device was unplugged. Plug the logger in again and retry.";
    case Reason::cannotLook: return d.port + " cannot be looked at: " + d.error + ".";
    case Reason::dangling:
        return d.port + ": the device " + d.device +
               " does not exist (the link dangles). The logger is unplugged or switched off, or the link names "
               "the wrong device; plug it in or correct the link with 'ln -sf'.";
    case Reason::permissionDenied:
        // The device's group is named only when the diagnosis found one.
        return d.port + " may not be used: permission denied" +
               (d.group.empty() ? std::string() : " (the device belongs to the group '" + d.group + "')") +
               ". Serial devices belong to the group 'dialout': " + kDialoutAdvice + ".";
    case Reason::notSerial:
        return d.port + " is not a serial device but " + kindWords(d.kind) +
               ". Point it at the logger's device, e.g. /dev/ttyUSB0.";
    case Reason::inUse: return inUseWords(d);
    case Reason::noResponse:
        return d.port + " is there but its device does not respond (" + d.error +
               "). Unplug the logger, plug it in again and retry.";
    case Reason::cannotOpen: return d.port + " cannot be opened: " + d.error + ".";
    case Reason::opensNow:
        return d.port + " opens now: it was busy for a moment, or the logger was not ready. Try again.";
    // missingOnWindows, and any reason not listed, falls through to the plain "cannot be opened"
    // sentence.
    case Reason::missingOnWindows: break;
    }
    return d.port + " cannot be opened.";
}

// Diagnoses the port at the moment of the call and words that diagnosis.
std::string explainPortFailure(int comNumber) { return explainPortFailure(client::diagnosePort(comNumber)); }

}  // namespace trk7700::cli
