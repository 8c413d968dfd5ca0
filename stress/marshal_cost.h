#pragma once
// What one standard marshaling of an interface leaves on the process's heaps for good: under
// Wine each CoMarshalInterface with MSHLFLAGS_NORMAL keeps about a kilobyte, whether the data is
// unmarshaled or released and whether the object lives on. Every object a window serves through
// WM_GETOBJECT is marshaled so, so the soak sets this cost of the served objects apart from the
// growth that is the plug-in's.

namespace zpStress {

// Heap bytes in use added per marshaling, measured on the calling thread; 0 where the platform
// keeps nothing.
double HeapBytesPerMarshaling();

}  // namespace zpStress
