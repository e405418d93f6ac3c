// The temporary files and write probes that a killed run left in the installation's
// folders, removed at the start of the next session.
#pragma once

namespace tresk {

class TSessionState;

// Sweeps the program folder and the data folder (which holds the database folder), each
// unless another updater holds its lock and so may be writing there now.
void RemoveLeftovers(TSessionState& state);

}  // namespace tresk
