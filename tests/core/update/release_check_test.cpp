// The check of an answer against the publisher's signed statements, alone: what it costs
// as the release grows, since a hostile answer decides how many entries it holds.
#include "core/update/u_ReleaseCheck.h"

#include <gtest/gtest.h>

#include <set>

#include "core/definitions/u_UpdateDef.h"
#include "core/trust/AnswerStatements.h"
#include "core/trust/Signature.h"
#include "support/Growth.h"

namespace tresk::test {
namespace {

// Release 6 of size files and size deletions, signed, and the answer that carries it in
// the service's order: the program folder's paths, then the data folder's.
void MakeSignedAnswer(int size, const TSecretKey& key, TUpdateDefinities& set) {
    TReleaseStatement statement;
    statement.store = "winkel";
    statement.index = 6;
    statement.previous = 5;
    statement.activation = "20000101";
    statement.published = "20000101000000";
    TApplicationItem& app = set.Applicaties().Add();
    app.SetVersionIndex(6);
    app.SetActivatieDatum("20000101");
    std::set<std::string> names, deletions;
    for (int i = 0; i < size; ++i) {
        names.insert("bestand" + std::to_string(i) + ".bin");
        deletions.insert("weg" + std::to_string(i));
    }
    TFileCollection& files = app.Packages().Add().Bestanden();
    for (const std::string& name : names) {
        statement.changes.push_back({"program", "map/" + name, 10, Sha256Hex(name),
                                     TFileFlags{TFileFlag::ffOverwrite}.Bits()});
        TFileItem& file = files.Add();
        file.SetDestinationDir("$EXEDIR$/map/");
        file.SetFilename(name);
        file.SetVersieIndex(6);
        file.SetFilesize(10);
        file.SetSourceURL("http://x/" + name);
        file.SetFlags({TFileFlag::ffOverwrite});
    }
    for (const std::string& name : deletions) {
        statement.deletions.push_back({"data", name});
        TFileItem& deletion = files.Add();
        deletion.SetDestinationDir("$DATADIR$/");
        deletion.SetFilename(name);
        deletion.SetVersieIndex(6);
        deletion.SetFlags({TFileFlag::ffDelete});
    }
    TVariableItem& carried = set.Variables().Add();
    carried.SetVarName("SIGNED_RELEASE_6");
    carried.SetVarValue(EncodeForVariable(SignText(WriteStatement(statement), key)));
}

TEST(ReleaseCheck, AnAnswerIsHeldAgainstItsStatementInLinearTime) {
    const TSecretKey key = GenerateSecretKey();
    TKeyRing ring;
    ring.Pin(key.Public());
    // The answer is made outside the timing; only the check is measured.
    const auto checkSeconds = [&](int size) {
        TUpdateDefinities set;
        MakeSignedAnswer(size, key, set);
        return ThreadCpuSeconds([&] { TReleaseCheck(ring).CheckAnswer(set, 5, "20260101000000"); });
    };
    // Linear work grows about 4 times, quadratic about 16.
    const double growth = checkSeconds(8000) / checkSeconds(2000);
    EXPECT_LT(growth, 8.0);
}

// Successions no trusted key signed are what a hostile answer can bring by the thousand;
// each may cost one look, not one look a round.
TEST(ReleaseCheck, SuccessionsNoTrustedKeySignedCostOneLookEach) {
    const TSecretKey key = GenerateSecretKey();
    const TSecretKey stranger = GenerateSecretKey();
    TKeyRing ring;
    ring.Pin(key.Public());
    const std::string junk =
        EncodeForVariable(SignText(SuccessorText(GenerateSecretKey().Public()), stranger));
    const auto checkSeconds = [&](int count) {
        TUpdateDefinities set;
        MakeSignedAnswer(1, key, set);
        for (int i = 0; i < count; ++i) {
            TVariableItem& carried = set.Variables().Add();
            carried.SetVarName("SIGNED_KEY_" + std::to_string(i + 1));
            carried.SetVarValue(junk);
        }
        return ThreadCpuSeconds([&] { TReleaseCheck(ring).CheckAnswer(set, 5, "20260101000000"); });
    };
    const double growth = checkSeconds(4000) / checkSeconds(1000);
    EXPECT_LT(growth, 8.0);
}

}  // namespace
}  // namespace tresk::test
