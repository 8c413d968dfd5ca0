// Stands for an application whose presence in the process changes the plug-in's behaviour;
// only its module name matters.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
