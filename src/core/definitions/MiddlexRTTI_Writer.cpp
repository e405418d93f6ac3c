/*
 * Writes an object as nested elements: an opening tag with the class name in a TYPE attribute,
 * then one upper-cased element per property that has a text form, then one element per non-null
 * object-typed property, then whatever lines, items or owned components the object holds.
 * CanonicalWriter appends all of it to one string the caller owns, and WriteCanonical picks the
 * root element name and returns that string. Each element ends with CRLF, except the LINE elements
 * and the _COMPONENTS wrapper.
 */
#include "core/definitions/MiddlexRTTI_Writer.h"

#include "core/definitions/QuickRTTI_Convert.h"
#include "platform/Text.h"

namespace tresk {

namespace {

std::string OwnElementName(const TPersistent& object) {
    auto* component = dynamic_cast<const TComponent*>(&object);
    // An empty component name would leave the element unnamed, which no reader can
    // take back; such a component is named like any other object.
    if (component && !component->Name().empty()) return component->Name();
    // A plain object, or a component with an empty name, is named after its class without the
    // first letter: TStringList gives StringList.
    return std::string(object.ClassName().substr(1));
}

class CanonicalWriter {
public:
    explicit CanonicalWriter(std::string& out) : out_(out) {}

    void Write(const TPersistent& object, std::string_view name) {
        out_.append("<")
            .append(name)
            .append(" TYPE=\"")
            .append(object.ClassName())
            .append("\">\r\n");
        const auto& properties = object.ClassType().PublishedProperties();
        for (const TPropInfo* p : properties) {
            // Events and other kinds without a text form are not part of a document.
            if (!HasTextForm(p->Kind())) continue;
            const std::string upper = platform::UpperCase(p->name);
            out_.append("<").append(upper).append(">").append(PropertyToText(object, *p));
            out_.append("</").append(upper).append(">\r\n");
        }
        // This runs as a second pass, so all of an object's value elements come before any of its
        // nested object elements.
        for (const TPropInfo* p : properties) {
            if (p->Kind() != TTypeKind::tkClass) continue;
            if (const TPersistent* nested = p->getObject(object)) {
                Write(*nested, platform::UpperCase(p->name));
            }
        }
        // Each of these checks runs on its own and after both property passes, so lines, items and
        // components always come last in the element.
        if (auto* list = dynamic_cast<const TStringList*>(&object)) WriteLines(*list);
        if (auto* collection = dynamic_cast<const TCollection*>(&object)) WriteItems(*collection);
        if (auto* component = dynamic_cast<const TComponent*>(&object)) WriteComponents(*component);
        out_.append("</").append(name).append(">\r\n");
    }

private:
    void WriteLines(const TStringList& list) {
        for (int i = 0; i < list.Count(); ++i) {
            // Index 0 holding abc gives <LINE INDEX="0">abc</LINE>, and the line text is appended
            // as it is.
            out_.append("<LINE INDEX=\"").append(std::to_string(i)).append("\">");
            out_.append(list.Strings(i)).append("</LINE>");
        }
    }

    void WriteItems(const TCollection& collection) {
        // Every item element takes the collection's item class name, not the item's own class
        // name; its TYPE attribute still records the item's actual class.
        const std::string name(collection.ItemClass().name.substr(1));
        for (int i = 0; i < collection.Count(); ++i) Write(collection.Item(i), name);
    }

    void WriteComponents(const TComponent& owner) {
        // An owner with no components writes no _COMPONENTS element at all.
        if (owner.ComponentCount() == 0) return;
        out_.append("<_COMPONENTS>");
        for (int i = 0; i < owner.ComponentCount(); ++i) {
            const TComponent& component = owner.Components(i);
            Write(component, OwnElementName(component));
        }
        out_.append("</_COMPONENTS>");
    }

    std::string& out_;
};

}  // namespace

std::string WriteCanonical(const TPersistent& object, std::string_view elementName) {
    std::string out;
    const std::string name =
        elementName.empty() ? OwnElementName(object) : std::string(elementName);
    CanonicalWriter(out).Write(object, name);
    return out;
}

}  // namespace tresk
