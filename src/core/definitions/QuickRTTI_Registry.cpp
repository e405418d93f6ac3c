/*
 * Keeps registered class descriptors in one mutex-guarded vector, created on first use, and looks
 * names up with a linear, case-insensitive scan that returns the first match.
 */
#include "core/definitions/QuickRTTI_Registry.h"

#include <mutex>
#include <vector>

#include "platform/Text.h"

namespace tresk {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const TClassInfo*> classes;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void TClassRegistry::RegisterClass(const TClassInfo& info) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const TClassInfo* c : r.classes) {
        // Duplicates are detected by descriptor address, so a different descriptor with an equal
        // name is still appended, and FindClass returns whichever was registered first.
        if (c == &info) return;
    }
    r.classes.push_back(&info);
}

const TClassInfo* TClassRegistry::FindClass(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const TClassInfo* c : r.classes) {
        if (platform::SameText(c->name, name)) return c;
    }
    return nullptr;
}

}  // namespace tresk
