#include "lib/window_process.h"

// The window's own program, which `velmora` starts for everything but its command-line modes, so
// that those load neither GTK nor WebKit.
int main(int argc, char** argv) {
    return velmora::run_window_process(argc, argv);
}
