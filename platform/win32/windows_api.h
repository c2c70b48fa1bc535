#pragma once
// <windows.h> as every Windows source of the platform layer takes it: without the min and
// max macros and without the rarely used parts.

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#endif  // _WIN32
