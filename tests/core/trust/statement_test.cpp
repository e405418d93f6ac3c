/*
 * Tests the release statement's text form, its signing, the one-line key and pin texts, and
 * SHA-256. WriteStatement gives one canonical text, and ReadStatement must turn it back into an
 * equal statement. Any other text is refused with EStatementError. A signed text is split into
 * body and key id, and it verifies only against the public key whose secret key signed that exact
 * body.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/trust/KeyRing.h"
#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"

namespace tresk {
namespace {

// A 64-character lowercase hex digest; the refusal test shows that uppercase or 63 characters are
// refused.
const std::string kHash(64, 'a');

// Fills every field with two changes of different kinds, one deletion and one script, so the round
// trip covers each kind of line; the first name holds a space and a slash.
TReleaseStatement Sample() {
    TReleaseStatement s;
    s.store = "3f9a0c1d2e4b5a67";
    s.index = 7;
    s.previous = 5;
    s.activation = "20261213";
    s.published = "20261213065000";
    // Fields in order: kind, name, size, hash, flags. The text writes the name last on its line,
    // and the flags in decimal, so 0x0082 appears as 130.
    s.changes = {{"program", "docs/lees mij.txt", 12, kHash, 0x0082},
                 {"data", "sjabloon.txt", 0, std::string(64, '0'), 0}};
    s.deletions = {{"program", "oud.dll"}};
    s.scripts = {{"patch_7.sql", 40, std::string(64, 'f')}};
    return s;
}

TEST(ReleaseStatement, TheCanonicalTextReadsBackToTheSameStatement) {
    const std::string text = WriteStatement(Sample());
    // Version 2 order: header, store, index, previous, activation, published, expires (written "-"
    // when empty), then changes, deletions and scripts.
    EXPECT_EQ(text,
              "tresk-release 2\nstore 3f9a0c1d2e4b5a67\nindex 7\nprevious 5\n"
              "activation 20261213\npublished 20261213065000\n"
              "expires -\nchange program 12 " +
                  kHash + " 130 docs/lees mij.txt\nchange data 0 " + std::string(64, '0') +
                  " 0 sjabloon.txt\ndelete program oud.dll\nscript 40 " + std::string(64, 'f') +
                  " patch_7.sql\n");
    EXPECT_EQ(ReadStatement(text), Sample());
    TReleaseStatement expiring = Sample();
    expiring.expires = "20270112000000";
    EXPECT_EQ(ReadStatement(WriteStatement(expiring)), expiring);
    // Statements signed before stores had ids still read, as what they are.
    TReleaseStatement first = Sample();
    // A version 1 statement has no store or previous line, so the field must be 0 to read back
    // equal: 16 characters of header plus 8 of "index 7\n" make the 24 compared.
    first.version = 1;
    first.store.clear();
    first.previous = 0;
    const std::string v1 = WriteStatement(first);
    EXPECT_EQ(v1.substr(0, 24), "tresk-release 1\nindex 7\n");
    EXPECT_EQ(ReadStatement(v1), first);
}

// A statement arrives from the network: every deviation from the one form is refused.
TEST(ReleaseStatement, AnythingButTheCanonicalFormIsRefused) {
    const std::string good = WriteStatement(Sample());
    // Changes only the first occurrence; each `from` must occur in `good`, or replace throws
    // std::out_of_range before any case runs.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Previous 7 (equal to the index) and 9 (above it) are refused where 5 passes, and a version 1
    // header is refused on a text that carries the store and previous lines.
    const std::string cases[] = {
        "",
        replaced("tresk-release 2", "tresk-release 3"),
        replaced("tresk-release 2", "tresk-release 1"),
        replaced("store 3f9a0c1d2e4b5a67\n", ""),
        replaced("store 3f9a0c1d2e4b5a67", "store "),
        replaced("store 3f9a0c1d2e4b5a67", "store a/b"),
        replaced("previous 5", "previous 7"),
        replaced("previous 5", "previous 9"),
        replaced("previous 5", "previous -1"),
        replaced("previous 5\n", ""),
        // A dollar sign would let a variable of the answer rewrite the path.
        replaced("docs/lees mij.txt", "docs/$EXEDIR$/x"),
        replaced("index 7", "index 07"),
        replaced("index 7", "index -7"),
        replaced("index 7", "index 99999999999"),
        replaced("activation 20261213", "activation 2026-12-13"),
        replaced("expires -", "expires never"),
        replaced("change program", "change system"),
        replaced("docs/lees mij.txt", "../../etc/passwd"),
        replaced("docs/lees mij.txt", "/etc/passwd"),
        replaced("docs/lees mij.txt", "docs\\\\x"),
        replaced("docs/lees mij.txt", "docs//x"),
        replaced(kHash, std::string(64, 'A')),
        replaced(kHash, std::string(63, 'a')),
        replaced(" 130 ", " 0130 "),
        replaced(" 130 ", " 70000 "),
        replaced("delete program oud.dll", "delete program oud\x1b[2J.dll"),
        replaced("script 40 ", "script 40  "),
        replaced("patch_7.sql", "sub/patch.sql"),
        good + "extra\n",
        good.substr(0, good.size() - 1),
        // Entries out of their kinds' order.
        replaced("delete program oud.dll\n", "") + "delete program oud.dll\n",
    };
    int n = 0;
    for (const std::string& text : cases) {
        // Numbers each case, so that a case which fails to throw can be identified.
        SCOPED_TRACE(n++);
        EXPECT_THROW(ReadStatement(text), EStatementError);
    }
}

TEST(Signature, OnlyTheKeyThatSignedTheUnchangedTextVerifies) {
    const TSecretKey key = GenerateSecretKey();
    const TSecretKey other = GenerateSecretKey();
    const std::string body = WriteStatement(Sample());
    const std::string signedText = SignText(body, key);

    const TSignedText split = SplitSignedText(signedText);
    EXPECT_EQ(split.body, body);
    EXPECT_EQ(split.keyId, key.Public().Id());
    EXPECT_TRUE(VerifySignature(split, key.Public()));
    EXPECT_FALSE(VerifySignature(split, other.Public()));

    TSignedText tampered = split;
    // The first "12 " in the body is the first change's size, so the size becomes 92 while the
    // signature stays that of 12.
    tampered.body[tampered.body.find("12 ")] = '9';
    EXPECT_FALSE(VerifySignature(tampered, key.Public()));
    // Another key's signature under the same text, named as the first key.
    TSignedText forged = SplitSignedText(SignText(body, other));
    // The key id is only a label: verification must rest on the signature bytes, not on the name.
    forged.keyId = key.Public().Id();
    EXPECT_FALSE(VerifySignature(forged, key.Public()));

    EXPECT_THROW(SplitSignedText(body), EStatementError);
    // Dropping the last three characters and putting the newline back leaves a well-formed but
    // shortened signature line.
    EXPECT_THROW(SplitSignedText(signedText.substr(0, signedText.size() - 3) + "\n"),
                 EStatementError);
}

TEST(Signature, KeysRoundTripThroughTheirOneLineTexts) {
    const TSecretKey key = GenerateSecretKey();
    EXPECT_EQ(ReadPublicKeyText(PublicKeyText(key.Public())), key.Public());
    EXPECT_EQ(ReadSecretKeyText(SecretKeyText(key)).Public(), key.Public());
    std::string edited = PublicKeyText(key.Public());
    // Puts a CR before the final LF.
    edited.insert(edited.size() - 1, "\r");  // saved by an editor with CR LF
    EXPECT_EQ(ReadPublicKeyText(edited), key.Public());
    // A secret key's text is not taken as a public key, nor is a short key text.
    EXPECT_THROW(ReadPublicKeyText(SecretKeyText(key)), EStatementError);
    EXPECT_THROW(ReadPublicKeyText("tresk-ed25519 1234\n"), EStatementError);
    EXPECT_EQ(key.Public().Id().size(), 16u);
}

// A pin is the public key text, followed by a "store <id>" line only when the store id is not
// empty.
TEST(Signature, APinNamesItsKeyAndAtMostOneStore) {
    const TSecretKey key = GenerateSecretKey();
    const TPin plain = ReadPinText(PinText(key.Public(), ""));
    EXPECT_EQ(plain.key, key.Public());
    EXPECT_EQ(plain.storeId, "");
    const TPin bound = ReadPinText(PinText(key.Public(), "winkel-1"));
    EXPECT_EQ(bound.key, key.Public());
    EXPECT_EQ(bound.storeId, "winkel-1");
    // Saved by an editor with CR LF.
    EXPECT_EQ(ReadPinText(PublicKeyText(key.Public()) + "store winkel-1\r\n").storeId, "winkel-1");
    for (const char* rest : {"winkel-1\n", "store \n", "store a/b\n",
                             "store winkel-1\nstore winkel-2\n", "opslag winkel-1\n"}) {
        EXPECT_THROW(ReadPinText(PublicKeyText(key.Public()) + rest), EStatementError) << rest;
    }
}

TEST(Signature, Sha256MatchesTheStandardVectors) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    TSha256 pieces;
    // Feeding "a" and then "bc" must give the same digest as the standard vector for the joined
    // input, so Update calls concatenate.
    pieces.Update("a", 1);
    pieces.Update("bc", 2);
    EXPECT_EQ(pieces.HexDigest(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tresk
