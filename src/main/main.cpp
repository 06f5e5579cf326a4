/*
 * Passes the command line to velmora::run and exits with its status.
 */
#include "lib/startup.h"

int main(int argc, char** argv) {
    return velmora::run(argc, argv);
}
