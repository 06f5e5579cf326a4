#pragma once

namespace velmora {

// The window's program: the main window on the data folder, its event loop, and the day's copy
// in the background. Returns the exit status.
int run_window_process(int argc, char** argv);

}  // namespace velmora
