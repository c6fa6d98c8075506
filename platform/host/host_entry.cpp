// The host process: the emulated PC around the program.
#include "host/host_main.h"

int main(int argc, char** argv) { return pc::host_main(argc, argv); }
