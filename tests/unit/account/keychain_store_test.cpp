/*
 * Checks parse_pieces_marker and the saving, loading and deleting of a session in a
 * RecordingKeychain, which exposes stored items by account, logs reads and refuses chosen reads
 * and writes. A value of at most 1000 characters is stored whole in "session". A longer one is cut
 * on character boundaries into session.1 to session.N, with the marker "ruvo-pieces:N" in
 * "session" and N at most 16. A save that fails leaves no session, and a load treats any keychain
 * trouble as no session.
 */
#include <gtest/gtest.h>

#include "account/keychain_store.h"
#include "recording_keychain.h"

namespace ruvo {
namespace {

using Items = std::map<std::string, std::string>;

// Concatenates ch n times. A multi-byte ch therefore gives n characters but more bytes.
std::string repeat(std::size_t n, const std::string& ch) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += ch;
    return out;
}

TEST(PiecesMarker, OnlyCountsFromOneToSixteenAfterTheExactPrefix) {
    struct Case {
        std::string text;
        std::optional<std::size_t> count;
    };
    // Accepted: digits with an optional single '+' and leading zeros, from 1 to 16. Refused: an
    // empty number, a lone sign, '-', trailing text, a space, a doubled '+', an upper-case prefix,
    // numbers too large for 64 bits, and text before the prefix.
    const std::vector<Case> cases = {
        {"ruvo-pieces:2", 2},
        {"ruvo-pieces:007", 7},
        {"ruvo-pieces:+3", 3},
        {"ruvo-pieces:16", 16},
        {"ruvo-pieces:1", 1},
        {"ruvo-pieces:", std::nullopt},
        {"ruvo-pieces:0", std::nullopt},
        {"ruvo-pieces:17", std::nullopt},
        {"ruvo-pieces:+", std::nullopt},
        {"ruvo-pieces:-", std::nullopt},
        {"ruvo-pieces:-1", std::nullopt},
        {"ruvo-pieces:3x", std::nullopt},
        {"ruvo-pieces: 3", std::nullopt},
        {"ruvo-pieces:++3", std::nullopt},
        {"RUVO-PIECES:3", std::nullopt},
        {"ruvo-pieces:99999999999999999999999", std::nullopt},  // beyond 64 bits
        {"ruvo-pieces:18446744073709551616", std::nullopt},
        {"xruvo-pieces:3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_pieces_marker(c.text), c.count) << c.text;
}

TEST(KeychainStore, SavesWholeOrInPiecesAndReadsBackUnchanged) {
    struct Case {
        std::string name;
        std::string value;
        Items stored;
    };
    const std::string a1000 = repeat(1000, "a");
    const std::string e1000 = repeat(1000, "\xC3\xA9");  // é, two bytes each
    // Traced: 1001 characters give 2 pieces, of 1000 and 1. In the "cut by characters" case, 1000
    // two-byte characters (2000 bytes) fill piece 1 and the rest goes to piece 2, so the limit
    // counts characters, not bytes. "ruvo-pieces:17" is stored plainly because 17 is no valid
    // marker.
    const std::vector<Case> cases = {
        {"empty", "", {{"session", ""}}},
        {"short", "refresh-1", {{"session", "refresh-1"}}},
        {"exactly 1000", a1000, {{"session", a1000}}},
        {"1001", a1000 + "b", {{"session", "ruvo-pieces:2"}, {"session.1", a1000}, {"session.2", "b"}}},
        {"2000", a1000 + a1000, {{"session", "ruvo-pieces:2"}, {"session.1", a1000}, {"session.2", a1000}}},
        {"cut by characters", e1000 + "\xE2\x82\xAC" + "z",
         {{"session", "ruvo-pieces:2"}, {"session.1", e1000}, {"session.2", "\xE2\x82\xAC" "z"}}},
        // A short value that reads as a marker is kept as one piece behind a
        // marker, so that it comes back as itself and not as a piece count.
        {"marker-like", "ruvo-pieces:3", {{"session", "ruvo-pieces:1"}, {"session.1", "ruvo-pieces:3"}}},
        {"marker-like with zeros", "ruvo-pieces:007",
         {{"session", "ruvo-pieces:1"}, {"session.1", "ruvo-pieces:007"}}},
        {"marker-like for one", "ruvo-pieces:1", {{"session", "ruvo-pieces:1"}, {"session.1", "ruvo-pieces:1"}}},
        {"not a marker", "ruvo-pieces:17", {{"session", "ruvo-pieces:17"}}},
    };
    for (const auto& c : cases) {
        test::RecordingKeychain keychain;
        // A fresh keychain for each case, so stored() shows only what this save wrote.
        ASSERT_TRUE(save_session(keychain, c.value).ok()) << c.name;
        EXPECT_EQ(keychain.stored(), c.stored) << c.name;
        EXPECT_EQ(load_session(keychain), c.value) << c.name;
    }
}

TEST(KeychainStore, SixteenThousandCharactersFitOneMoreDoesNotAndLeavesNothing) {
    test::RecordingKeychain keychain;
    const std::string longest = repeat(16000, "x");
    ASSERT_TRUE(save_session(keychain, longest).ok());
    // 16000 characters make 16 pieces of 1000 each, plus the marker, giving 17 items. One more
    // character would need a 17th piece, which is over the limit.
    EXPECT_EQ(keychain.stored().size(), 17u);
    EXPECT_EQ(keychain.stored().at("session"), "ruvo-pieces:16");
    EXPECT_EQ(load_session(keychain), longest);

    Status too_long = save_session(keychain, longest + "x");
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error(), "The session is too long to save.");
    EXPECT_TRUE(keychain.stored().empty());  // the old session was deleted first
    EXPECT_EQ(load_session(keychain), std::nullopt);
}

TEST(KeychainStore, SavingAShortValueRemovesTheOldPieces) {
    test::RecordingKeychain keychain;
    // 2500 characters make 3 pieces (1000, 1000 and 500) plus the marker, giving 4 items.
    ASSERT_TRUE(save_session(keychain, repeat(2500, "q")).ok());
    ASSERT_EQ(keychain.stored().size(), 4u);
    ASSERT_TRUE(save_session(keychain, "new").ok());
    // The shorter save must also remove session.1 to session.3.
    EXPECT_EQ(keychain.stored(), (Items{{"session", "new"}}));
}

TEST(KeychainStore, AFailedWriteLeavesNoSessionAndPassesTheKeychainText) {
    struct Case {
        std::string failing_account;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"session", "short"},
        {"session.2", repeat(2500, "w")},  // a piece in the middle
        {"session", repeat(2500, "w")},    // the marker after every piece
        {"session.1", "ruvo-pieces:5"},    // the single piece of a marker-like value
    };
    for (const auto& c : cases) {
        test::RecordingKeychain keychain;
        // A session saved first shows that a failed save also removes the old one.
        ASSERT_TRUE(save_session(keychain, "old").ok());
        keychain.failing_writes.insert(c.failing_account);
        Status saved = save_session(keychain, c.value);
        ASSERT_FALSE(saved.ok()) << c.failing_account;
        // The refusal text from the keychain is passed through unchanged.
        EXPECT_EQ(saved.error(), "write refused for " + c.failing_account);
        EXPECT_TRUE(keychain.stored().empty()) << c.failing_account;
        EXPECT_EQ(load_session(keychain), std::nullopt);
    }
}

TEST(KeychainStore, LoadReturnsPlainValuesAndStopsAtTheFirstMissingPiece) {
    {
        test::RecordingKeychain keychain;
        // Each of these fails parse_pieces_marker, so load returns it as a plain value.
        for (const std::string plain : {"ruvo-pieces:", "ruvo-pieces:0", "ruvo-pieces:-1", "RUVO-PIECES:3"}) {
            ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "session", plain).ok());
            EXPECT_EQ(load_session(keychain), plain);
        }
    }
    {
        test::RecordingKeychain keychain;
        ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "session", "ruvo-pieces:3").ok());
        ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "session.1", "one").ok());
        ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "session.3", "three").ok());
        // session.2 is missing, so the load gives nothing. The read log shows that it stops there
        // and never reads session.3.
        EXPECT_EQ(load_session(keychain), std::nullopt);
        EXPECT_EQ(keychain.reads, (std::vector<std::string>{"session", "session.1", "session.2"}));
    }
    {
        test::RecordingKeychain keychain;
        // "+2" is a valid marker, so the two pieces are joined in order.
        ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "session", "ruvo-pieces:+2").ok());
        ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "session.1", "ab").ok());
        ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "session.2", "cd").ok());
        EXPECT_EQ(load_session(keychain), "abcd");
    }
}

TEST(KeychainStore, KeychainTroubleCountsAsNoStoredSession) {
    test::RecordingKeychain refused;
    ASSERT_TRUE(save_session(refused, "token").ok());
    refused.failing_reads.insert("session");
    EXPECT_EQ(load_session(refused), std::nullopt);

    test::RecordingKeychain bad_piece;
    // 1500 characters make 2 pieces, so the refused read is the last piece.
    ASSERT_TRUE(save_session(bad_piece, repeat(1500, "t")).ok());
    bad_piece.failing_reads.insert("session.2");
    EXPECT_EQ(load_session(bad_piece), std::nullopt);

    test::RecordingKeychain not_utf8;
    // A stored value that is not valid UTF-8 counts as no session.
    ASSERT_TRUE(not_utf8.items.write("app.ruvo.screenruvo", "session", "tok\xFF" "en").ok());
    EXPECT_EQ(load_session(not_utf8), std::nullopt);
}

TEST(KeychainStore, DeleteRemovesPiecesAndMainItemOnly) {
    test::RecordingKeychain keychain;
    ASSERT_TRUE(keychain.items.write("app.ruvo.screenruvo", "other", "kept").ok());
    // With nothing stored, delete_session leaves the unrelated "other" item alone.
    delete_session(keychain);  // nothing stored: nothing happens
    EXPECT_EQ(keychain.stored(), (Items{{"other", "kept"}}));

    ASSERT_TRUE(save_session(keychain, repeat(3000, "d")).ok());
    // Removes the marker and all three pieces of the 3000-character session, but not "other".
    delete_session(keychain);
    EXPECT_EQ(keychain.stored(), (Items{{"other", "kept"}}));
}

}  // namespace
}  // namespace ruvo
