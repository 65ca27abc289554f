// A library whose only content is its version record.
extern "C" __attribute__((visibility("default"))) int VersionedModulePresent() { return 1; }
