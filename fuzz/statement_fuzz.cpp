// Fuzzes the release statement reader and the signature line: any text must give a
// statement or an error, never a crash, a hang or unbounded memory; a statement that was
// read writes back to exactly the text it came from (there is one form only).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const tresk::TReleaseStatement statement = tresk::ReadStatement(text);
        if (tresk::WriteStatement(statement) != text) std::abort();
    } catch (const tresk::EStatementError&) {
    }
    try {
        const tresk::TSignedText signed_ = tresk::SplitSignedText(text);
        if (signed_.body.size() >= text.size()) std::abort();
    } catch (const tresk::EStatementError&) {
    }
    return 0;
}
