// The desktop program.
#include "shell/program.h"

int main(int argc, char** argv) { tavix::shell::run_program(argc, argv); }
