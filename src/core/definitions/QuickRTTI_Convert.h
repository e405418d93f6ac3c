// Property values as texts: the conversion of a text into a property by the property's
// kind, and back. Numbers always use "." and never consult the process's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/definitions/QuickRTTI_Types.h"

namespace tresk {

// Optional sign and decimal digits within [minValue, maxValue]; EConvertError otherwise.
int64_t StrToIntRange(std::string_view text, int64_t minValue, int64_t maxValue);
int32_t StrToInt(std::string_view text);
// A decimal number with "." as separator and an optional exponent; EConvertError otherwise.
double StrToFloatDot(std::string_view text);

// Whether values of the kind have a text form at all.
bool HasTextForm(TTypeKind kind);

// Converts the text by the property's kind and assigns it.
void SetPropertyFromText(TPersistent& object, const TPropInfo& property, std::string_view text);
// The value as the canonical form writes it.
std::string PropertyToText(const TPersistent& object, const TPropInfo& property);

}  // namespace tresk
