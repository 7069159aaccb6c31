// The game program's entry: the runtime's Main with the engine's main function, which finds the
// application through the exported factory below.
#include "game/app/Game.h"
#include "platform/shell/KroMain.h"
#include "runtime/Main.h"

#include <new>

extern "C" KroApplication* createApplication()
{
    return new (std::nothrow) Game;
}

int main(int argc, char** argv)
{
    return Main(argc, argv, KroMain, "Game.log", L"KroRunOnceMutex", false);
}
