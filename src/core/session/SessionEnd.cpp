/*
 * Maps each session ending to its close rule through one table that RuleOf searches in order.
 * NoDefinitions and Fatal share a rule, and ProductRunning waits 10 seconds for a person but
 * closes at once at the console.
 */
#include "core/session/SessionEnd.h"

namespace tresk {

namespace {

struct TRow {
    TSessionEnd end;
    TSessionEndRule rule;
};

// The whole close policy of the window in one place.
constexpr TRow kRules[] = {
    {TSessionEnd::Open, {0, 0, false, soUpToDate}},
    {TSessionEnd::Skipped, {0, 0, true, soUpToDate}},
    {TSessionEnd::StartFailed, {0, 0, true, soStartFailed}},
    {TSessionEnd::NoUpdate, {3, 3, true, soUpToDate}},
    {TSessionEnd::RunCompleted, {4, 4, true, soUpToDate}},
    {TSessionEnd::RunIncomplete, {4, 4, false, soRunIncomplete}},
    {TSessionEnd::ProductRunning, {10, 0, false, soProductRunning}},
    {TSessionEnd::NoDefinitions, {500, 0, false, soNoDefinitions}},
    {TSessionEnd::Fatal, {500, 0, false, soNoDefinitions}},
    {TSessionEnd::ProxyTestDone, {15, 15, true, soUpToDate}},
    {TSessionEnd::ProxyTestFailed, {15, 15, true, soNoDefinitions}},
    {TSessionEnd::Interrupted, {0, 0, true, soUpToDate}},
};

}  // namespace

const TSessionEndRule& RuleOf(TSessionEnd end) {
    for (const TRow& row : kRules) {
        if (row.end == end) return row.rule;
    }
    // An ending without a row gets Open's rule: no countdown, closing asks whether to repeat, and
    // exit status soUpToDate.
    return kRules[0].rule;
}

}  // namespace tresk
