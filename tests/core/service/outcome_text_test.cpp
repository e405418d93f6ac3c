// The line an updater sends at a session's end: written and read back, and what a hostile
// or garbled line is (no outcome, kept as an ordinary message).
#include "core/service/OutcomeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk {
namespace {

TEST(OutcomeText, WhatIsWrittenReadsBackToItself) {
    // The fields in write order are host, end, code, exit, index, files and failures. The code is
    // written as four hex digits, 0x2A giving "002A".
    const TOutcome run{"PC-12.kantoor", "incomplete", 0x2A, 3, 7, 12, 2};
    EXPECT_EQ(WriteOutcome(run),
              "tresk-outcome 1 host=PC-12.kantoor end=incomplete code=002A exit=3 index=7 "
              "files=12 failures=2");
    EXPECT_EQ(ReadOutcome(WriteOutcome(run)), run);
    // A session with no code must also read back equal.
    const TOutcome noRun{"PC-1", "up-to-date", std::nullopt, 0, 9, 0, 0};
    EXPECT_EQ(ReadOutcome(WriteOutcome(noRun)), noRun);
}

TEST(OutcomeText, AnythingElseIsNoOutcome) {
    const std::string good =
        "tresk-outcome 1 host=PC end=completed code=0000 exit=0 index=1 files=1 failures=0";
    ASSERT_TRUE(ReadOutcome(good));
    // Each line differs from a good one in one way. Rejected are: no marker, version 2, an extra
    // key, a missing key, a repeated key, an escape sequence or empty value in host, an unknown
    // end word, a five-digit code, a negative exit, an index beyond 32 bits, and a double space.
    for (const std::string& text : std::vector<std::string>{
             std::string("Proxytest voltooid!!"),
             std::string("tresk-outcome 2 host=PC end=completed code=0000 exit=0 index=1 "
                         "files=1 failures=0"),
             good + " extra=1",
             good.substr(0, good.find(" failures")),
             "tresk-outcome 1 host=PC host=PC end=completed code=0000 exit=0 index=1 files=1",
             "tresk-outcome 1 host=P\x1b[2J end=completed code=0000 exit=0 index=1 files=1 "
             "failures=0",
             "tresk-outcome 1 host= end=completed code=0000 exit=0 index=1 files=1 failures=0",
             "tresk-outcome 1 host=PC end=gehackt code=0000 exit=0 index=1 files=1 failures=0",
             "tresk-outcome 1 host=PC end=completed code=12345 exit=0 index=1 files=1 "
             "failures=0",
             "tresk-outcome 1 host=PC end=completed code=0000 exit=-1 index=1 files=1 failures=0",
             "tresk-outcome 1 host=PC end=completed code=0000 exit=0 index=99999999999 files=1 "
             "failures=0",
             "tresk-outcome 1 host=PC end=completed code=0000 exit=0 index=1 files=1  failures=0",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadOutcome(text));
    }
}

}  // namespace
}  // namespace tresk
