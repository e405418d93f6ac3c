/*
 * Converts property values between text and typed values, choosing the conversion by the kind of
 * the property's type. Integers are parsed with std::from_chars and checked against the type's
 * bounds, and floats are parsed with from_chars in general format. Enumerations are matched by
 * member name, ignoring case, and sets are read as comma lists of member names mapped to bit
 * positions. A character takes the first UTF-16 code unit. PropertyToText reverses each of these
 * for the canonical writer, and SetPropertyFromText refuses a property that lacks the matching
 * setter.
 */
#include "core/definitions/QuickRTTI_Convert.h"

#include <charconv>
#include <cmath>

#include "core/common/Format.h"
#include "core/definitions/QuickRTTI_Errors.h"
#include "platform/QuotedValue.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// The result is the member's position: "true" against Boolean gives 1, because the match ignores
// case.
int64_t EnumValue(const TTypeInfo& type, std::string_view name) {
    for (size_t i = 0; i < type.members.size(); ++i) {
        if (platform::SameText(type.members[i], name)) return static_cast<int64_t>(i);
    }
    throw EPropertyConvertError(
        Format("Invalid property element: %s", platform::QuotedValue(name)));
}

// Member names separated by commas, optionally in square brackets.
int64_t SetValue(const TTypeInfo& type, std::string_view text) {
    // One bracket is stripped at each end, so "[a, b]" and "a,b" give the same bits, and empty
    // names from doubled or trailing commas are skipped. With members {x,y,z}, "[x,z]" gives 1|4 =
    // 5.
    std::string_view rest = platform::TrimView(text);
    if (!rest.empty() && rest.front() == '[') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
    int64_t bits = 0;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view name = platform::TrimView(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!name.empty()) bits |= int64_t{1} << EnumValue(type, name);
    }
    return bits;
}

// With members {x,y,z}, bits 5 gives "[x,z]" and 0 gives "[]". Bits at or above the member count
// are not written.
std::string SetText(const TTypeInfo& type, int64_t bits) {
    std::string text = "[";
    for (size_t i = 0; i < type.members.size(); ++i) {
        if ((bits >> i) & 1) {
            if (text.size() > 1) text += ",";
            text += type.members[i];
        }
    }
    return text + "]";
}

// With no precision given, to_chars writes the shortest text that reads back to the same double,
// always with ".": 0.1 gives "0.1".
std::string FloatText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void RequireWritable(const TPropInfo& property, bool hasSetter) {
    if (!hasSetter)
        throw EPropertyError(Format("Property %s is read-only", std::string(property.name)));
}

}  // namespace

int64_t StrToIntRange(std::string_view text, int64_t minValue, int64_t maxValue) {
    // from_chars accepts a leading minus but not a plus, so one plus is stripped first. signOk
    // then refuses "+-5", which would otherwise parse as -5.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int64_t value = 0;
    const char* end = digits.data() + digits.size();
    auto result = std::from_chars(digits.data(), end, value);
    const bool signOk = !(text.size() > 1 && text[0] == '+' && text[1] == '-');
    // The whole text must be used, so "12x" and " 12" fail. A value that overflows int64 sets ec,
    // and any value outside the bounds fails too: "300" against [0,255] raises.
    if (digits.empty() || result.ec != std::errc() || result.ptr != end || !signOk ||
        value < minValue || value > maxValue) {
        throw EConvertError(
            Format("'%s' is not a valid integer value", platform::QuotedValue(text)));
    }
    return value;
}

int32_t StrToInt(std::string_view text) {
    return static_cast<int32_t>(StrToIntRange(text, INT32_MIN, INT32_MAX));
}

double StrToFloatDot(std::string_view text) {
    std::string_view number = text;
    // The plus is stripped only when no minus follows it, so "+-1" keeps its plus and fails, while
    // "+1e3" gives 1000.
    if (number.size() > 1 && number.front() == '+' && number[1] != '-') number.remove_prefix(1);
    double value = 0;
    const char* end = number.data() + number.size();
    auto result = std::from_chars(number.data(), end, value, std::chars_format::general);
    // from_chars can read "inf" and "nan", but isfinite refuses them. An exponent too large to fit
    // sets ec instead.
    if (number.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        throw EConvertError(
            Format("'%s' is not a valid floating point value", platform::QuotedValue(text)));
    }
    return value;
}

// These are exactly the kinds that SetPropertyFromText and PropertyToText convert; the writer
// skips every other kind.
bool HasTextForm(TTypeKind kind) {
    switch (kind) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkInt64:
        case TTypeKind::tkEnumeration:
        case TTypeKind::tkSet:
        case TTypeKind::tkChar:
        case TTypeKind::tkWChar:
        case TTypeKind::tkFloat:
        case TTypeKind::tkString:
        case TTypeKind::tkLString:
        case TTypeKind::tkWString:
        case TTypeKind::tkUString:
            return true;
        default:
            return false;
    }
}

void SetPropertyFromText(TPersistent& object, const TPropInfo& p, std::string_view text) {
    const TTypeInfo& type = *p.type;
    switch (type.kind) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkInt64:
            // The setter pointer is tested as a bool, so a property declared without a setter
            // raises EPropertyError before the text is parsed.
            RequireWritable(p, p.setOrd);
            // The bounds come from the type, so kIntegerType holds values to the int32 range even
            // though the accessor passes int64.
            p.setOrd(object, StrToIntRange(text, type.minValue, type.maxValue));
            return;
        case TTypeKind::tkEnumeration:
            RequireWritable(p, p.setOrd);
            // Only member names are accepted here, never ordinal digits.
            p.setOrd(object, EnumValue(type, text));
            return;
        case TTypeKind::tkSet:
            RequireWritable(p, p.setOrd);
            p.setOrd(object, SetValue(type, text));
            return;
        case TTypeKind::tkChar:
        case TTypeKind::tkWChar: {
            RequireWritable(p, p.setOrd);
            // A character takes the first code unit of the text.
            const std::u16string units = platform::Utf8ToUtf16(text);
            if (units.empty()) throw EConvertError("Empty text for a character");
            // "ab" sets 'a', and any further code units are ignored.
            p.setOrd(object, static_cast<int64_t>(units.front()));
            return;
        }
        case TTypeKind::tkFloat:
            RequireWritable(p, p.setFloat);
            p.setFloat(object, StrToFloatDot(text));
            return;
        case TTypeKind::tkString:
        case TTypeKind::tkLString:
        case TTypeKind::tkWString:
        case TTypeKind::tkUString:
            RequireWritable(p, p.setStr);
            // The text is passed on unchanged, and the setter itself may still refuse it, as
            // TComponent::SetName does with a bad name.
            p.setStr(object, text);
            return;
        default:
            throw EPropertyError(Format("Invalid property type: %s", std::string(type.name)));
    }
}

std::string PropertyToText(const TPersistent& object, const TPropInfo& p) {
    const TTypeInfo& type = *p.type;
    switch (type.kind) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkInt64:
            return std::to_string(p.getOrd(object));
        case TTypeKind::tkEnumeration: {
            const int64_t ordinal = p.getOrd(object);
            // An ordinal outside the member list is written as its number rather than as a name.
            if (ordinal < 0 || static_cast<size_t>(ordinal) >= type.members.size()) {
                return std::to_string(ordinal);
            }
            return std::string(type.members[static_cast<size_t>(ordinal)]);
        }
        case TTypeKind::tkSet:
            return SetText(type, p.getOrd(object));
        case TTypeKind::tkChar:
        case TTypeKind::tkWChar:
            // The ordinal is cut to one UTF-16 unit and encoded back to UTF-8, which reverses the
            // first-unit rule used when reading.
            return platform::Utf16ToUtf8(
                std::u16string(1, static_cast<char16_t>(p.getOrd(object))));
        case TTypeKind::tkFloat:
            return FloatText(p.getFloat(object));
        case TTypeKind::tkString:
        case TTypeKind::tkLString:
        case TTypeKind::tkWString:
        case TTypeKind::tkUString:
            return p.getStr(object);
        default:
            throw EPropertyError(Format("Invalid property type: %s", std::string(type.name)));
    }
}

}  // namespace tresk
