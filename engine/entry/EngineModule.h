// The engine library's attach and detach hooks over its application object `App`: the object
// lives from one to the other, and a refused start-up (another process holds the engine)
// refuses the load. A family's engine defines the two hooks with Attach and Detach.
#pragma once

#include <memory>

template <typename App>
class EngineModule {
public:
    static App* Get() { return Holder().get(); }

    static int Attach() {
        Holder() = std::make_unique<App>();
        if (Holder()->InitInstance()) return 1;
        Holder()->ExitInstance();
        Holder().reset();
        return 0;
    }

    static void Detach() {
        if (!Holder()) return;
        Holder()->ExitInstance();
        Holder().reset();
    }

private:
    // Never destroyed with the program's statics: a host that keeps the engine loaded to its end
    // leaves the object to the detach hook, which may never come.
    static std::unique_ptr<App>& Holder() {
        static auto* holder = new std::unique_ptr<App>;
        return *holder;
    }
};
