// The accounting product's extra export (see plugin/accounting.h).

#include "plugin/accounting.h"

extern "C" HRESULT __stdcall ZpReadAccounting(ZpAccounting* out) { return zpMSAAHook::ReadAccounting(out); }
