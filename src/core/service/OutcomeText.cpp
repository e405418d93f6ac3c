/*
 * Writes and reads the one-line outcome record: space-separated name=value fields after a fixed
 * tag. A line is read back only when every field is present once and within its bounds.
 */
#include "core/service/OutcomeText.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/common/Format.h"
#include "platform/Text.h"

namespace tresk {

namespace {

constexpr std::string_view kEnds[] = {"completed", "incomplete", "up-to-date", "product-running"};

bool PlainHost(std::string_view host) {
    return !host.empty() && host.size() <= 63 &&
           std::all_of(host.begin(), host.end(), platform::IsPlainNameCharacter);
}

template <typename T>
bool Number(std::string_view text, T low, T high, T& value, int base = 10) {
    // The whole text must be a number: "12x" stops early at x and fails the end check, and an
    // empty text fails.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
           value >= low && value <= high;
}

}  // namespace

std::string WriteOutcome(const TOutcome& o) {
    // A missing code is written as "-".
    return std::string(kOutcomeTag) + "host=" + o.host + " end=" + o.end +
           " code=" + (o.code ? Format("%04X", *o.code) : std::string("-")) +
           " exit=" + std::to_string(o.exitStatus) + " index=" + std::to_string(o.index) +
           " files=" + std::to_string(o.files) + " failures=" + std::to_string(o.failures);
}

std::optional<TOutcome> ReadOutcome(std::string_view text) {
    // The 512-byte cap bounds the work for any message the log carries.
    if (text.substr(0, kOutcomeTag.size()) != kOutcomeTag || text.size() > 512) return {};
    std::map<std::string_view, std::string_view> fields;
    std::string_view rest = text.substr(kOutcomeTag.size());
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view field = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        const size_t equals = field.find('=');
        // A doubled space gives an empty field without "=" and rejects the line; a repeated name
        // rejects it too.
        if (equals == std::string_view::npos) return {};
        if (!fields.emplace(field.substr(0, equals), field.substr(equals + 1)).second) return {};
    }
    // Seven distinct names can still include an unknown one; the known field that is then missing
    // reads as empty and fails its check.
    if (fields.size() != 7) return {};
    TOutcome o;
    const auto field = [&](std::string_view name) {
        auto found = fields.find(name);
        return found == fields.end() ? std::string_view() : found->second;
    };
    o.host = std::string(field("host"));
    o.end = std::string(field("end"));
    bool known = false;
    for (std::string_view end : kEnds) known = known || end == o.end;
    if (!PlainHost(o.host) || !known) return {};
    if (field("code") != "-") {
        int code = 0;
        // The code must be exactly four hex digits, as WriteOutcome writes them with %04X: "00FF"
        // gives 255, and "FF" is refused.
        if (field("code").size() != 4 || !Number(field("code"), 0, 0xFFFF, code, 16)) return {};
        o.code = code;
    }
    if (!Number(field("exit"), 0, 255, o.exitStatus) ||
        !Number(field("index"), 0, INT32_MAX, o.index) ||
        !Number(field("files"), 0, 10'000'000, o.files) ||
        !Number(field("failures"), 0, 10'000'000, o.failures)) {
        return {};
    }
    return o;
}

}  // namespace tresk
