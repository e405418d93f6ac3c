// The check of an answer against the publisher's signed statements, alone: what it costs
// as the release grows, since a hostile answer decides how many entries it holds.
#include "core/update/u_ReleaseCheck.h"

#include <gtest/gtest.h>

#include "core/definitions/u_UpdateDef.h"
#include "core/trust/AnswerStatements.h"
#include "core/trust/Signature.h"
#include "support/Growth.h"

namespace tresk::test {
namespace {

// Release 6 of size files and size deletions, signed, and the answer that carries it.
void MakeSignedAnswer(int size, const TSecretKey& key, TUpdateDefinities& set) {
    TReleaseStatement statement;
    statement.index = 6;
    statement.activation = "20000101";
    statement.published = "20000101000000";
    TApplicationItem& app = set.Applicaties().Add();
    app.SetVersionIndex(6);
    app.SetActivatieDatum("20000101");
    TFileCollection& files = app.Packages().Add().Bestanden();
    for (int i = 0; i < size; ++i) {
        const std::string name = "bestand" + std::to_string(i) + ".bin";
        statement.changes.push_back({"program", "map/" + name, 10, Sha256Hex(name),
                                     TFileFlags{TFileFlag::ffOverwrite}.Bits()});
        statement.deletions.push_back({"data", "weg" + std::to_string(i)});
        TFileItem& file = files.Add();
        file.SetDestinationDir("$EXEDIR$/map/");
        file.SetFilename(name);
        file.SetVersieIndex(6);
        file.SetFilesize(10);
        file.SetSourceURL("http://x/" + name);
        file.SetFlags({TFileFlag::ffOverwrite});
        TFileItem& deletion = files.Add();
        deletion.SetDestinationDir("$DATADIR$/");
        deletion.SetFilename("weg" + std::to_string(i));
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
        return ThreadCpuSeconds([&] { TReleaseCheck(ring).CheckAnswer(set, "20260101000000"); });
    };
    // Linear work grows about 4 times, quadratic about 16.
    const double growth = checkSeconds(8000) / checkSeconds(2000);
    EXPECT_LT(growth, 8.0);
}

}  // namespace
}  // namespace tresk::test
