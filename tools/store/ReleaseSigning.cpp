/*
 * Builds the publisher's statement of a release and signs its text, and reads or makes the store's
 * id. StatementOf turns a release into a statement, which SignRelease writes as text and signs
 * with the secret key. StoreId gives the store value that the statement takes: it reads store.id,
 * or, when create allows, makes the id once from random bytes and writes it whole.
 */
#include "ReleaseSigning.h"

#include <sodium.h>

#include "StoreError.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace tresk::store {

TReleaseStatement StatementOf(const TRelease& release, const std::string& expires,
                              const std::string& store, int32_t previous) {
    TReleaseStatement statement;
    statement.store = store;
    statement.previous = previous;
    statement.index = release.index;
    statement.activation = release.activate;
    statement.published = release.published;
    statement.expires = expires;
    // Entries go to three lists by kind, each list keeping the release's order: changes carry
    // area, path, size, hash and flag bits, deletions only area and path, and scripts no area.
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
                        const std::string& store, int32_t previous, const TSecretKey& key) {
    return SignText(WriteStatement(StatementOf(release, expires, store, previous)), key);
}

std::string StoreId(const std::string& storeRoot, bool create) {
    const std::string path = storeRoot + "/store.id";
    std::string text;
    if (platform::ReadWholeFile(path, text)) {
        const std::string id = platform::Trim(text);
        if (!IsStoreId(id)) throw EStoreError("\"" + path + "\" holds no store id");
        return id;
    }
    if (!create) throw EStoreError("The store has no id yet (\"" + path + "\")");
    // Eight random bytes give sixteen lowercase hex characters, high nibble first: a byte 0xA7
    // becomes "a7".
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (const unsigned char c : random) {
        id += hex[c >> 4];
        id += hex[c & 15];
    }
    if (!platform::ReplaceFileAtomically(path, id + "\n"))
        throw EStoreError("Cannot write \"" + path + "\"");
    return id;
}

}  // namespace tresk::store
