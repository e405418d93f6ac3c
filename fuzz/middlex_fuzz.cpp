// Fuzzes the definitions reader: any text must give a definition set or an error, never
// a crash, a hang or unbounded memory; a set that was read must write a canonical form
// that reads back to the same form, unless a value holds markup (an element with child
// elements where a value belongs), which the dialect cannot write back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"
#include "platform/Exception.h"

namespace {

class SilentNotifier : public tresk::IReadNotifier {
public:
    void ShowReadMessage(const std::string&) override {}
};

bool HoldsMarkup(std::string_view text) {
    return text.find_first_of("<>") != std::string_view::npos;
}

bool ValuesHoldMarkup(const tresk::TPersistent& object) {
    using namespace tresk;
    for (const TPropInfo* p : object.ClassType().PublishedProperties()) {
        if (p->getStr && HoldsMarkup(p->getStr(object))) return true;
        if (p->getObject && p->getObject(object) && ValuesHoldMarkup(*p->getObject(object)))
            return true;
    }
    if (auto* list = dynamic_cast<const TStringList*>(&object)) {
        for (const std::string& line : list->Lines()) {
            if (HoldsMarkup(line)) return true;
        }
    }
    if (auto* collection = dynamic_cast<const TCollection*>(&object)) {
        for (int i = 0; i < collection->Count(); ++i) {
            if (ValuesHoldMarkup(collection->Item(i))) return true;
        }
    }
    if (auto* component = dynamic_cast<const TComponent*>(&object)) {
        for (int i = 0; i < component->ComponentCount(); ++i) {
            if (ValuesHoldMarkup(component->Components(i))) return true;
        }
    }
    return false;
}

bool Load(tresk::TUpdateDefinities& d, const std::string& text) {
    SilentNotifier notifier;
    try {
        d.LoadFromXML(text, &notifier);
        return true;
    } catch (const tresk::Exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tresk::TUpdateDefinities first;
    if (!Load(first, text) || ValuesHoldMarkup(first)) return 0;
    const std::string canonical = tresk::WriteCanonical(first);
    tresk::TUpdateDefinities second;
    if (!Load(second, canonical) || tresk::WriteCanonical(second) != canonical) std::abort();
    return 0;
}
