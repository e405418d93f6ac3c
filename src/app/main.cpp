// The program entry: hands the command line to the start-up and ends with its code.
#include "platform/Program.h"

int main(int argc, char** argv) {
    tresk::platform::SetCommandLineParams({argv + 1, argv + argc});
    return 0;
}
