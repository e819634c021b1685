// The port diagnosis in English on Windows, where ports are named by number.
#include "port_words.h"

namespace trk7700::cli {
namespace {

using client::PortDiagnosis;
using Reason = PortDiagnosis::Reason;

}  // namespace

// Only four reasons get their own words here. Every other reason, including those the POSIX
// wording tells apart, falls to the default, which shows the diagnosis's error text in
// parentheses.
std::string explainPortFailure(const PortDiagnosis &d)
{
    const std::string &com = d.com;
    switch (d.reason) {
    case Reason::numberedFromOne: return com + " never opens: the ports are numbered from COM1.";
    case Reason::opensNow: return com + " opens now: it was busy for a moment, or the logger was not ready. Try again.";
    case Reason::missingOnWindows:
        return com + " does not exist on this computer: the logger is unplugged, or its cable has another number "
                     "(the Device Manager lists them under \"Ports (COM & LPT)\"; 'trk7700 ports' lists those "
                     "that open).";
    case Reason::inUse: return com + " is in use by another program: close that program and try again.";
    default: return com + " cannot be opened (" + d.error + ").";
    }
}

// Diagnoses the port at the moment of the call, then words that diagnosis.
std::string explainPortFailure(int comNumber) { return explainPortFailure(client::diagnosePort(comNumber)); }

}  // namespace trk7700::cli
