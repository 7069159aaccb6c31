/*
 * Program entry: runs UpdaterMain through the runtime's Main and returns its exit code.
 */
#include "tools/updater/UpdaterMain.h"

#include "runtime/Main.h"

int main(int argc, char** argv)
{
    return Main(argc, argv, UpdaterMain, "watchdog.log", nullptr, false);
}
