// Windows-style virtual-memory allocation over mmap: whole pages, zero-filled.
#pragma once

#include "platform/wintypes.h"

inline constexpr DWORD MEM_COMMIT = 0x00001000;
inline constexpr DWORD MEM_RESERVE = 0x00002000;
inline constexpr DWORD MEM_DECOMMIT = 0x00004000;
inline constexpr DWORD MEM_RELEASE = 0x00008000;
inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;

// Allocates `size` bytes (rounded up to whole pages) at a place of the system's choosing;
// `address` must be null. Null on failure.
SORVEL_EXPORT void* VirtualAlloc(void* address, size_t size, DWORD allocationType, DWORD protect);
// MEM_RELEASE with size 0 frees a whole allocation; FALSE for an address that VirtualAlloc
// did not give.
SORVEL_EXPORT BOOL VirtualFree(void* address, size_t size, DWORD freeType);
