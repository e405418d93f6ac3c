#include "core/definitions/MiddlexRTTI.h"

namespace tresk {

TRTTIEnabler::~TRTTIEnabler() = default;

void TRTTIEnabler::SetRTTIObject(TPersistent* object) {
    tagClassType_ = "nil";
    propertyIndex_.clear();
    // Letting go of the target also means no later read can reach the old object.
    target_ = object;
    if (!object) {
        if (tagName_.empty()) tagName_ = "NULL";
        return;
    }
    if (tagName_.empty()) {
        auto* component = dynamic_cast<const TComponent*>(object);
        tagName_ = component ? component->Name() : std::string(object->ClassName().substr(1));
    }
    tagClassType_ = object->ClassName();
    for (const TPropInfo* p : object->ClassType().PublishedProperties()) {
        if (!findTypes_.Contains(p->Kind())) continue;
        TPersistent* nested = p->Kind() == TTypeKind::tkClass ? p->getObject(*object) : nullptr;
        propertyIndex_.push_back({p, nested});
    }
}

}  // namespace tresk
