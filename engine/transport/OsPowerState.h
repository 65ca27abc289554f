// What the USB driver thread needs of the engine's power-message window: registration and the
// suspension handshake.
#pragma once

class OsPowerState {
public:
    virtual ~OsPowerState() = default;
    // The thread's slot, or -1.
    virtual int AddThread() = 0;
    virtual int RemoveThread(int slot) = 0;
    virtual int SetThreadSuspensionComplete(int slot, int value) = 0;
    // 1 while the operating system is suspended.
    virtual int GetOsSuspended(const char* sourceFile, int sourceLine) = 0;
};
