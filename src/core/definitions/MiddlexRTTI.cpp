#include "core/definitions/MiddlexRTTI.h"

#include "core/common/Format.h"
#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/QuickRTTI_Convert.h"
#include "core/definitions/QuickRTTI_Errors.h"
#include "core/definitions/QuickRTTI_Registry.h"
#include "core/definitions/middlex_TextForm.h"
#include "platform/QuotedValue.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// A real document's tree takes about four times its size; the rest is for the text forms
// of values that hold markup.
constexpr size_t kBudgetFactor = 8;
constexpr size_t kBudgetBase = 1 << 20;

}  // namespace

TMiddleXQuickRTTI::TMiddleXQuickRTTI() = default;
TMiddleXQuickRTTI::~TMiddleXQuickRTTI() = default;

std::string TMiddleXQuickRTTI::XML() const {
    if (!target_) return {};
    return WriteCanonical(*target_, tagName_);
}

void TMiddleXQuickRTTI::SetXML(std::string_view text) {
    StartRead(text);
    root_.SetShortTags(true);
    root_.SetReadBudget(budget_);
    root_.SetXML(text);
    if (!target_) return;
    ReadNode(root_);
}

void TMiddleXQuickRTTI::SetXMLBorrowed(std::string_view text) {
    StartRead(text);
    root_.SetShortTags(true);
    root_.SetReadBudget(budget_);
    root_.SetXMLBorrowed(text);
    if (!target_) return;
    ReadNode(root_);
}

void TMiddleXQuickRTTI::StartRead(std::string_view text) {
    // A sub-reader re-reading a text form spends its caller's budget.
    if (budget_ == &ownBudget_) ownBudget_.Reset(kBudgetFactor * text.size() + kBudgetBase);
}

void TMiddleXQuickRTTI::Spend(size_t bytes) {
    budget_->Spend(bytes, "The document's element texts are too large to read");
}

TMiddleXQuickRTTI& TMiddleXQuickRTTI::SubReader() {
    if (!subReader_) {
        subReader_ = std::make_unique<TMiddleXQuickRTTI>();
        subReader_->SetFindTypes(findTypes_);
        subReader_->depth_ = depth_ + 1;
        subReader_->nestedReading_ = nestedReading_;
    }
    subReader_->budget_ = budget_;
    subReader_->notifier_ = notifier_;
    return *subReader_;
}

void TMiddleXQuickRTTI::ReadNode(const TMiddleXNode& root) {
    if (depth_ > kMaxDepth) {
        throw EReadError(Format("Objects nested deeper than %d levels", kMaxDepth));
    }
    TPersistent& target = *target_;
    ReadProperties(root);
    if (auto* list = dynamic_cast<TStringList*>(&target)) ReadLines(*list, root);
    if (auto* collection = dynamic_cast<TCollection*>(&target)) ReadItems(*collection, root);
    if (auto* component = dynamic_cast<TComponent*>(&target)) ReadComponents(*component, root);
}

void TMiddleXQuickRTTI::ReadProperties(const TMiddleXNode& root) {
    // One pass over the children finds the first element of every property; reading
    // then goes in property order.
    const size_t count = propertyIndex_.size();
    found_.assign(count, nullptr);
    // Elements mostly come in property order: the search starts after the last match.
    size_t next = 0;
    for (const TMiddleXNode* child = root.FirstChild(); child && count > 0;
         child = child->NextSibling()) {
        // The walk is bound by memory latency: fetch the next element while matching this one.
        if (child->NextSibling()) __builtin_prefetch(child->NextSibling());
        for (size_t k = 0; k < count; ++k) {
            const size_t i = next + k < count ? next + k : next + k - count;
            if (platform::SameText(child->Tag(), propertyIndex_[i].property->name)) {
                if (!found_[i]) found_[i] = child;
                next = i + 1;
                break;
            }
        }
    }
    // Nested reads use the sub-reader, whose own found_ is a different vector.
    const std::vector<const TMiddleXNode*>& found = found_;
    std::string buffer;
    for (size_t i = 0; i < propertyIndex_.size(); ++i) {
        if (!found[i]) continue;
        const TPropInfo& property = *propertyIndex_[i].property;
        if (property.Kind() == TTypeKind::tkClass) {
            if (TPersistent* object = propertyIndex_[i].object) {
                ReadNested(*object, *found[i], platform::UpperCase(property.name));
            }
        } else {
            const TMiddleXNode& element = *found[i];
            if (element.ChildCount() == 0) {
                AssignPropertyText(property, element.Body());
            } else {
                Spend(StoredValueSize(element));
                buffer = element.StoredValue();
                AssignPropertyText(property, buffer);
            }
        }
    }
}

void TMiddleXQuickRTTI::ReadLines(TStringList& list, const TMiddleXNode& root) {
    list.Clear();
    for (const TMiddleXNode* child = root.FirstChild(); child; child = child->NextSibling()) {
        list.Add(std::string(child->Body()));
    }
}

void TMiddleXQuickRTTI::ReadItems(TCollection& collection, const TMiddleXNode& root) {
    collection.Clear();
    for (const TMiddleXNode* child = root.FirstChild(); child; child = child->NextSibling()) {
        if (child->ChildCount() == 0) continue;
        const std::string_view type = child->Properties().Values("TYPE");
        try {
            const TClassInfo* itemClass = TClassRegistry::FindClass(type);
            if (!itemClass) {
                throw EClassNotFound(Format("Class %s not found", platform::QuotedValue(type)));
            }
            TCollectionItem& item = collection.AddItemOfClass(*itemClass);
            ReadNested(item, *child, {});
        } catch (const std::exception& e) {
            throw Exception("Error Handling class [" + platform::QuotedValue(type) + "]",
                            ExceptionClassName(e));
        }
    }
}

void TMiddleXQuickRTTI::ReadComponents(TComponent& owner, const TMiddleXNode& root) {
    const TMiddleXNode* components = root.FindChild("_COMPONENTS");
    if (!components) return;
    for (const TMiddleXNode* child = components->FirstChild(); child;
         child = child->NextSibling()) {
        const std::string type(child->Properties().Values("TYPE"));
        const TClassInfo* componentClass = TClassRegistry::FindClass(type);
        if (!componentClass) {
            throw EClassNotFound(Format("Class %s not found", platform::QuotedValue(type)));
        }
        if (!componentClass->createComponent) throw EInvalidCast("Invalid class typecast");
        TComponent& component = componentClass->createComponent(owner);
        component.SetName(std::string(child->Tag()));
        ReadNested(component, *child, {});
    }
}

void TMiddleXQuickRTTI::ReadNested(TPersistent& object, const TMiddleXNode& element,
                                   std::string_view tagName) {
    TMiddleXQuickRTTI& sub = SubReader();
    sub.SetRTTIObject(&object);
    if (!tagName.empty()) sub.SetTagName(std::string(tagName));
    // An element without content reads as an empty object: its text form would parse
    // into an unnamed root around it, which turns an empty list into one empty line.
    if (element.IsEmptyElement()) {
        sub.ReadNode(element);
        return;
    }
    // Only the subtrees that hold an element whose text form does not read back are
    // re-read from their text form; the parse of that text marks its own such subtrees.
    if (nestedReading_ == TNestedReading::Walk && element.SubtreeRoundTrips()) {
        sub.ReadNode(element);
    } else {
        Spend(TextFormSize(element));
        sub.SetXML(element.XML());
    }
}

void TMiddleXQuickRTTI::AssignPropertyText(const TPropInfo& property, std::string_view text) {
    if (!target_) return;
    lastKind_ = property.Kind();
    if (!text.empty()) {
        SetPropertyFromText(*target_, property, text);
        return;
    }
    switch (property.Kind()) {
        case TTypeKind::tkEnumeration:
        case TTypeKind::tkSet:
            if (property.setOrd) property.setOrd(*target_, 0);
            return;
        default:
            try {
                SetPropertyFromText(*target_, property, text);
            } catch (const std::exception& e) {
                notifier_->ShowReadMessage(Format("%s: %s\r\nError setting %s on %s",
                                                  ExceptionClassName(e), std::string(e.what()),
                                                  platform::UpperCase(property.name),
                                                  std::string(target_->ClassName())));
            }
    }
}

}  // namespace tresk
