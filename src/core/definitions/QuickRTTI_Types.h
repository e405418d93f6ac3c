// Reflection for the definition classes: type and property descriptors and the helpers
// that turn one declarative table per class into typed accessors.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tresk {

class TPersistent;
class TCollection;
class TCollectionItem;
class TComponent;

enum class TTypeKind : uint8_t {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure
};

class TTypeKinds {
public:
    constexpr TTypeKinds() = default;
    constexpr TTypeKinds(std::initializer_list<TTypeKind> kinds) {
        for (TTypeKind k : kinds) Include(k);
    }
    constexpr void Include(TTypeKind k) { bits_ |= Bit(k); }
    constexpr void Exclude(TTypeKind k) { bits_ &= ~Bit(k); }
    constexpr bool Contains(TTypeKind k) const { return (bits_ & Bit(k)) != 0; }

private:
    static constexpr uint32_t Bit(TTypeKind k) { return 1u << static_cast<unsigned>(k); }
    uint32_t bits_ = 0;
};

// Every kind that carries data: all but unknown, class reference, pointer and procedure.
inline constexpr TTypeKinds kDataTypeKinds{
    TTypeKind::tkInteger,  TTypeKind::tkChar,    TTypeKind::tkEnumeration, TTypeKind::tkFloat,
    TTypeKind::tkString,   TTypeKind::tkSet,     TTypeKind::tkClass,       TTypeKind::tkMethod,
    TTypeKind::tkWChar,    TTypeKind::tkLString, TTypeKind::tkWString,     TTypeKind::tkVariant,
    TTypeKind::tkArray,    TTypeKind::tkRecord,  TTypeKind::tkInterface,   TTypeKind::tkInt64,
    TTypeKind::tkDynArray, TTypeKind::tkUString};

// Name and kind of a property's type; ordinal bounds; member names of an enumeration
// (of the element enumeration for a set).
struct TTypeInfo {
    std::string_view name;
    TTypeKind kind = TTypeKind::tkUnknown;
    int64_t minValue = 0;
    int64_t maxValue = 0;
    std::span<const std::string_view> members{};
};

inline constexpr std::string_view kBooleanMembers[] = {"False", "True"};
inline constexpr TTypeInfo kIntegerType{"Integer", TTypeKind::tkInteger, INT32_MIN, INT32_MAX};
inline constexpr TTypeInfo kInt64Type{"Int64", TTypeKind::tkInt64, INT64_MIN, INT64_MAX};
inline constexpr TTypeInfo kBooleanType{"Boolean", TTypeKind::tkEnumeration, 0, 1, kBooleanMembers};
inline constexpr TTypeInfo kStringType{"string", TTypeKind::tkUString};
inline constexpr TTypeInfo kDoubleType{"Double", TTypeKind::tkFloat};
inline constexpr TTypeInfo kCharType{"Char", TTypeKind::tkWChar, 0, 0xFFFF};

// One published property. Ordinal kinds (integers, characters, enumerations, sets) go
// through the ordinal accessors, strings and floats through their own, objects through
// getObject. A missing setter makes the property read-only.
struct TPropInfo {
    std::string_view name;
    const TTypeInfo* type = nullptr;
    int64_t (*getOrd)(const TPersistent&) = nullptr;
    void (*setOrd)(TPersistent&, int64_t) = nullptr;
    std::string (*getStr)(const TPersistent&) = nullptr;
    void (*setStr)(TPersistent&, std::string_view) = nullptr;
    double (*getFloat)(const TPersistent&) = nullptr;
    void (*setFloat)(TPersistent&, double) = nullptr;
    TPersistent* (*getObject)(const TPersistent&) = nullptr;
    bool writable = false;

    constexpr TTypeKind Kind() const { return type->kind; }
};

using TItemFactory = TCollectionItem& (*)(TCollection&);
using TComponentFactory = TComponent& (*)(TComponent& owner);

// A class as the reader sees it: its name, its ancestor, its own published properties in
// declaration order, and how the class registry creates one.
struct TClassInfo {
    std::string_view name;
    const TClassInfo* parent = nullptr;
    std::span<const TPropInfo> properties{};
    TItemFactory createItem = nullptr;
    TComponentFactory createComponent = nullptr;

    bool InheritsFrom(const TClassInfo& other) const;
    // Ancestors' properties first, then this class's, each in declaration order.
    const std::vector<const TPropInfo*>& PublishedProperties() const;

    mutable std::once_flag flattened{};
    mutable std::vector<const TPropInfo*> all{};
};

namespace rtti {

template <typename M>
struct Member;
template <typename C, typename R>
struct Member<R (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
};

template <typename T>
int64_t ToOrd(const T& value) {
    if constexpr (requires { value.Bits(); }) {
        return static_cast<int64_t>(value.Bits());
    } else {
        return static_cast<int64_t>(value);
    }
}

template <typename T>
T FromOrd(int64_t value) {
    if constexpr (requires { T::FromBits(0); }) {
        return T::FromBits(static_cast<decltype(T().Bits())>(value));
    } else {
        return static_cast<T>(value);
    }
}

template <auto Getter, auto Setter>
struct Access {
    using C = typename Member<decltype(Getter)>::Class;
    using T = typename Member<decltype(Getter)>::Value;
    static const C& Of(const TPersistent& o) { return static_cast<const C&>(o); }
    static C& Of(TPersistent& o) { return static_cast<C&>(o); }

    static int64_t GetOrd(const TPersistent& o) { return ToOrd((Of(o).*Getter)()); }
    static void SetOrd(TPersistent& o, int64_t v) { (Of(o).*Setter)(FromOrd<T>(v)); }
    static std::string GetStr(const TPersistent& o) { return std::string((Of(o).*Getter)()); }
    static void SetStr(TPersistent& o, std::string_view v) { (Of(o).*Setter)(std::string(v)); }
    static double GetFloat(const TPersistent& o) { return (Of(o).*Getter)(); }
    static void SetFloat(TPersistent& o, double v) { (Of(o).*Setter)(v); }
    static TPersistent* GetObject(const TPersistent& o) {
        if constexpr (std::is_pointer_v<decltype((Of(o).*Getter)())>) {
            return (Of(o).*Getter)();
        } else {
            return &(Of(o).*Getter)();
        }
    }
};

template <auto Setter>
constexpr bool kHasSetter = !std::is_same_v<decltype(Setter), std::nullptr_t>;

}  // namespace rtti

// Integers, characters, enumerations (Boolean included) and sets.
template <auto Getter, auto Setter = nullptr>
constexpr TPropInfo OrdinalProperty(std::string_view name, const TTypeInfo& type) {
    using A = rtti::Access<Getter, Setter>;
    TPropInfo p{name, &type};
    p.getOrd = &A::GetOrd;
    if constexpr (rtti::kHasSetter<Setter>) {
        p.setOrd = &A::SetOrd;
        p.writable = true;
    }
    return p;
}

template <auto Getter, auto Setter = nullptr>
constexpr TPropInfo StringProperty(std::string_view name) {
    using A = rtti::Access<Getter, Setter>;
    TPropInfo p{name, &kStringType};
    p.getStr = &A::GetStr;
    if constexpr (rtti::kHasSetter<Setter>) {
        p.setStr = &A::SetStr;
        p.writable = true;
    }
    return p;
}

template <auto Getter, auto Setter = nullptr>
constexpr TPropInfo FloatProperty(std::string_view name, const TTypeInfo& type = kDoubleType) {
    using A = rtti::Access<Getter, Setter>;
    TPropInfo p{name, &type};
    p.getFloat = &A::GetFloat;
    if constexpr (rtti::kHasSetter<Setter>) {
        p.setFloat = &A::SetFloat;
        p.writable = true;
    }
    return p;
}

// An object-typed property: the reader fills the object the property holds.
template <auto Getter>
constexpr TPropInfo ObjectProperty(std::string_view name, const TTypeInfo& type,
                                   bool writable = false) {
    TPropInfo p{name, &type};
    p.getObject = &rtti::Access<Getter, nullptr>::GetObject;
    p.writable = writable;
    return p;
}

}  // namespace tresk
