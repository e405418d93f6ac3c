#include "ReleaseSigning.h"

namespace tresk::store {

TReleaseStatement StatementOf(const TRelease& release, const std::string& expires) {
    TReleaseStatement statement;
    statement.index = release.index;
    statement.activation = release.activate;
    statement.published = release.published;
    statement.expires = expires;
    for (const TReleaseEntry& entry : release.entries) {
        switch (entry.kind) {
            case TEntryKind::Change:
                statement.changes.push_back({AreaName(entry.area), entry.path, entry.size,
                                             entry.sha256, entry.flags.Bits()});
                break;
            case TEntryKind::Delete:
                statement.deletions.push_back({AreaName(entry.area), entry.path});
                break;
            case TEntryKind::Script:
                statement.scripts.push_back({entry.path, entry.size, entry.sha256});
                break;
        }
    }
    return statement;
}

std::string SignRelease(const TRelease& release, const std::string& expires,
                        const TSecretKey& key) {
    return SignText(WriteStatement(StatementOf(release, expires)), key);
}

}  // namespace tresk::store
