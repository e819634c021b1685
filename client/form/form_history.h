#pragma once
// The readouts the window rescues without a shell: the "Verlauf" dialog's
// rows (logger, time, points, span) and a chosen history entry exported into
// the target folder, and the part of a broken-off readout made into files
// there; both through the readout's steps as trk7700 convert takes them.
// Their files carry a name of their own, so that they never replace the
// folder's last readout.
#include "form_command_context.h"
#include "form_host.h"
#include "form_readout.h"

#include <string>
#include <vector>

namespace trk7700::form {

// The history's entries, newest first.
std::vector<HistoryRow> historyRows();

class HistoryCommands {
public:
    HistoryCommands(CommandContext &context, ReadoutCommands &readout) : context_(context), readout_(readout) {}

    // "Verlauf": the dialog, and the chosen entry exported.
    void showHistory();
    void exportEntry(const std::string &name);
    // The part a broken-off readout left (a raw log of the memory), made into files now.
    void convertBrokenOffPart(const std::string &part);

private:
    CommandContext &context_;
    ReadoutCommands &readout_;
};

}  // namespace trk7700::form
