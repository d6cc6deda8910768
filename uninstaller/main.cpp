#include "stages.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return UninstallerMain(GetCommandLineW());
}
