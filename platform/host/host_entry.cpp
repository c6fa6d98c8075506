// The host process: the emulated PC around the program.
namespace pc {
int host_main(int argc, char** argv);
}

int main(int argc, char** argv) { return pc::host_main(argc, argv); }
