/* An empty library built under the word processor's file name "WINWORD.EXE": loaded into a
   test program, it makes the process look like the word processor to the plug-in. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
