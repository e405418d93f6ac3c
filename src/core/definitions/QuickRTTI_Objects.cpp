/*
 * Implements the class descriptors of the base classes and the ownership rules of collections and
 * components. Each descriptor is a function-local static, built on first use, and its flattened
 * property list is filled once under a once_flag. Collections own their items through unique_ptr
 * and create them only through the factory of a class that descends from the item class.
 * Components own the children inserted into them and keep a count for each upper-cased child name;
 * SetName checks and updates these counts so that names stay unique among an owner's held
 * components whatever their letter case.
 */
#include "core/definitions/QuickRTTI_Objects.h"

#include <stdexcept>

#include "core/common/Format.h"
#include "core/definitions/QuickRTTI_Errors.h"
#include "platform/QuotedValue.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// Only ASCII letters, digits and underscores are allowed, and the first character may not be a
// digit: "A1" passes, while "1A" and "" fail.
bool IsValidIdent(std::string_view name) {
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (name.empty() || !letter(name.front())) return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

}  // namespace

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    // The walk starts at this class itself, so every class inherits from itself.
    for (const TClassInfo* c = this; c; c = c->parent) {
        if (c == &other) return true;
    }
    return false;
}

const std::vector<const TPropInfo*>& TClassInfo::PublishedProperties() const {
    // call_once makes any concurrent first callers wait for a single fill. The parent's list is
    // copied first, so inherited properties come first.
    std::call_once(flattened, [this] {
        if (parent) all = parent->PublishedProperties();
        for (const TPropInfo& p : properties) all.push_back(&p);
    });
    return all;
}

const TClassInfo& TPersistent::StaticClass() {
    static const TClassInfo info{"TPersistent"};
    return info;
}

const TClassInfo& TStringList::StaticClass() {
    static const TClassInfo info{"TStringList", &TPersistent::StaticClass()};
    return info;
}

const TClassInfo& TCollectionItem::StaticClass() {
    static const TClassInfo info{"TCollectionItem", &TPersistent::StaticClass()};
    return info;
}

const TClassInfo& TCollection::StaticClass() {
    static const TClassInfo info{"TCollection", &TPersistent::StaticClass()};
    return info;
}

TCollection::~TCollection() = default;

TCollectionItem& TCollection::AddItemOfClass(const TClassInfo& itemClass) {
    // The class must also have a createItem factory; a descendant without one raises EInvalidCast
    // just as an unrelated class does.
    if (!itemClass.InheritsFrom(*itemClass_) || !itemClass.createItem) {
        throw EInvalidCast("Invalid class typecast");
    }
    return itemClass.createItem(*this);
}

TCollectionItem& TCollection::Adopt(std::unique_ptr<TCollectionItem> item) {
    items_.push_back(std::move(item));
    return *items_.back();
}

void TCollection::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("TCollection::Delete");
    items_.erase(items_.begin() + index);
}

void TCollection::Clear() {
    items_.clear();
}

const TClassInfo& TComponent::StaticClass() {
    static constexpr TPropInfo kProperties[] = {
        StringProperty<&TComponent::Name, &TComponent::SetName>("Name"),
        OrdinalProperty<&TComponent::Tag, &TComponent::SetTag>("Tag", kIntegerType),
    };
    static const TClassInfo info{"TComponent", &TPersistent::StaticClass(), kProperties};
    return info;
}

TComponent::~TComponent() = default;

void TComponent::SetName(std::string name) {
    // Setting the exact current name returns before any check. A change of letter case only, such
    // as "Foo" to "FOO", goes on to NameTaken.
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name)) {
        throw EComponentError(
            Format("'%s' is not a valid component name", platform::QuotedValue(name)));
    }
    // An empty name skips the uniqueness check, so any number of children may be unnamed.
    if (owner_ && !name.empty() && owner_->NameTaken(name, *this)) {
        throw EComponentError(
            Format("A component named %s already exists", platform::QuotedValue(name)));
    }
    // Only a held component's name is counted in its owner. A component constructed with an owner
    // but not yet inserted is checked against the owner's names but not counted.
    if (owner_ && held_) {
        owner_->CountName(name_, -1);
        owner_->CountName(name, +1);
    }
    name_ = std::move(name);
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
    component->held_ = true;
    // The child's current name is counted here as it is, with no check against the names already
    // counted.
    CountName(component->name_, +1);
    components_.push_back(std::move(component));
    return *components_.back();
}

// Counts are keyed by the upper-cased name and erased when they reach zero, so renaming "Btn" to
// "Edit" moves one count from BTN to EDIT.
void TComponent::CountName(const std::string& name, int change) {
    if (name.empty()) return;
    const auto counted = nameCounts_.try_emplace(platform::UpperCase(name), 0).first;
    counted->second += change;
    if (counted->second == 0) nameCounts_.erase(counted);
}

bool TComponent::NameTaken(const std::string& name, const TComponent& except) const {
    const auto counted = nameCounts_.find(platform::UpperCase(name));
    if (counted == nameCounts_.end()) return false;
    // The component that is renamed may itself hold the name in another letter case.
    const bool ownName =
        except.held_ && except.owner_ == this && platform::SameText(except.name_, name);
    // Renaming a held "btn" to "BTN" finds a count of 1 with ownName true, and 1 > 1 is false, so
    // the rename goes through. A second child named Btn would make the count 2 and the name taken.
    return counted->second > (ownName ? 1 : 0);
}

}  // namespace tresk
