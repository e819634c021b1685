#pragma once
// The priority of the calling thread against the others of the machine:
// work beside a readout's main steps (the history's compression, the map
// page, the figures) gives way, so that GPSBabel and the steps its files
// wait for get the cores first and the side work fills the gaps.
namespace trk7700::client {

// Lowers the calling thread's priority a little (the other threads of the
// process keep theirs); nothing happens where the system refuses.
void giveWayToMainWork();

}  // namespace trk7700::client
