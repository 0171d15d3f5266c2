/*
 * Exercises the saved-connections part of SettingsManager: the 32-bit FNV-1a hash against fixed
 * vectors, how SavedConnectionInfo's setters chain and how its identifier is formed, finding a
 * record by name and rank, and how lists are saved to and read back from the settings file. The
 * store fixtures build a TempHome before the SettingsManager and a raw QSettings on the same
 * organisation and application. That lets tests check the exact keys the manager wrote, or plant
 * hand-written keys for it to read. The raw handle must be synced after each write by either side
 * before the other reads.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include "settings_manager.h"
#include "temp_home.h"

namespace {

const char* const kApp = SettingsManager::kConnectionApplication;

struct HashCase {
  const char* name;
  std::string text;
  uint32_t expected;
};

class Fnv1aTest : public ::testing::TestWithParam<HashCase> {};

// With no bytes to mix in, the empty string yields the starting value unchanged; the other vectors
// pin the per-byte xor and multiply.
TEST_P(Fnv1aTest, MatchesTheReferenceVectors) { EXPECT_EQ(fnv1a_32(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Vectors, Fnv1aTest,
                         ::testing::Values(HashCase{"Empty", "", 0x811c9dc5u}, HashCase{"A", "a", 0xe40c292cu},
                                           HashCase{"Foobar", "foobar", 0xbf9cf968u},
                                           // Bytes above 127 count as 128-255, never sign-extended.
                                           HashCase{"NonAscii", "B\xC3\xBCro", 0xc9a25905u}),
                         [](const ::testing::TestParamInfo<HashCase>& info) { return std::string(info.param.name); });

SavedConnectionInfo sample(const std::string& name) {
  SavedConnectionInfo info;
  return info.niceName(name).brokerUrl("broker.example.com").userName("alice").domain("CORP").desktopId("desk-7");
}

// Each setter changes its own object and returns a copy. In a chain, only the first call reaches
// `first`; every later call changes the copy returned before it.
TEST(SavedConnectionInfo, SettersChangeTheirFieldAndReturnCopies) {
  SavedConnectionInfo first;
  SavedConnectionInfo chained = first.brokerUrl("b").userName("u").desktopId("d");
  EXPECT_EQ(first.broker_url_, "b");  // the first setter changed the original
  EXPECT_EQ(first.user_name_, "");    // later ones changed only the copies
  EXPECT_EQ(chained.broker_url_, "b");
  EXPECT_EQ(chained.user_name_, "u");
  EXPECT_EQ(chained.desktop_id_, "d");
  EXPECT_EQ(chained.connection_type_, SavedConnectionInfo::kBrokered);
}

// The test fixes what feeds the identifier. The domain does not count. With every field empty,
// kBrokered gives 0 and kHardHost gives 1. Swapping the name and user name leaves the result
// unchanged.
TEST(SavedConnectionInfo, IdentifierCombinesTheHashedFieldsAndType) {
  SavedConnectionInfo direct = sample("Work").connectionType(SavedConnectionInfo::kHardHost);
  EXPECT_EQ(direct.savedConnectionId(), 0x138067adu);
  SavedConnectionInfo other_domain = direct.domain("ELSEWHERE");
  EXPECT_EQ(other_domain.savedConnectionId(), direct.savedConnectionId());
  EXPECT_NE(sample("Work").savedConnectionId(), sample("Wore").savedConnectionId());
  EXPECT_EQ(SavedConnectionInfo().savedConnectionId(), 0u);
  EXPECT_EQ(SavedConnectionInfo().connectionType(SavedConnectionInfo::kHardHost).savedConnectionId(), 1u);
  SavedConnectionInfo swapped = sample("alice").userName("Work");
  EXPECT_EQ(swapped.savedConnectionId(), sample("Work").savedConnectionId());
}

// Each record of a list with repeated names is found again by its name and
// its rank among the records of that name, and by nothing else.
TEST(SavedConnectionInfo, NameAndRankFindExactlyOneRecord) {
  // Positions 0, 2 and 3 share the name "Twin", so they rank 0, 1 and 2 among that name; "Solo"
  // ranks 0 on its own.
  const std::vector<SavedConnectionInfo> list = {sample("Twin"), sample("Solo"), sample("Twin"),
                                                 sample("Twin")};
  const std::size_t ranks[] = {0, 0, 1, 2};
  for (std::size_t position = 0; position < list.size(); ++position) {
    EXPECT_EQ(saved_connection_rank(list, position), ranks[position]) << position;
    EXPECT_EQ(saved_connection_position(list, list[position].nice_name_, ranks[position]), position)
        << position;
  }
  struct Row {
    const char* name;
    std::size_t rank;
  } missing[] = {{"Twin", 3}, {"Solo", 1}, {"twin", 0}, {"", 0}};
  for (const Row& row : missing)
    EXPECT_EQ(saved_connection_position(list, row.name, row.rank), list.size())
        << row.name << " " << row.rank;
  // Asking for the rank of a position past the end gives 0, not an error.
  EXPECT_EQ(saved_connection_rank(list, list.size()), 0u);
}

class SavedConnectionsStore : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the temporary home exists before the manager and
  // the raw handle resolve their file paths.
  test_support::TempHome home;
  SettingsManager settings;
  // Opens the same native user-scope store the manager writes for kApp, so keys can be inspected
  // or planted directly.
  QSettings raw{QSettings::NativeFormat, QSettings::UserScope, "Vorlane", kApp};
};

TEST_F(SavedConnectionsStore, RoundTripKeepsEveryFieldAndOrder) {
  std::vector<SavedConnectionInfo> list = {sample("First"),
                                           sample("Zweite \xE2\x82\xAC").connectionType(SavedConnectionInfo::kHardHost)};
  settings.save_connection_info(list, kApp);
  std::vector<SavedConnectionInfo> read = settings.get_saved_connection_info(kApp);
  ASSERT_EQ(read.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read[i].nice_name_, list[i].nice_name_);
    EXPECT_EQ(read[i].broker_url_, list[i].broker_url_);
    EXPECT_EQ(read[i].user_name_, list[i].user_name_);
    EXPECT_EQ(read[i].domain_, list[i].domain_);
    EXPECT_EQ(read[i].desktop_id_, list[i].desktop_id_);
    EXPECT_EQ(read[i].connection_type_, list[i].connection_type_);
  }
  // raw was opened before the manager wrote, so it must sync to see the new file contents.
  raw.sync();
  // Array indices in the file start at 1, so "connection/2/info" is the second record. The six
  // items are name, broker, user, domain, desktop id and type as decimal text. The euro sign,
  // given as UTF-8 bytes, comes back as a single Unicode character.
  EXPECT_EQ(raw.value("connection/2/info").toStringList(),
            (QStringList{"Zweite \u20ac", "broker.example.com", "alice", "CORP", "desk-7", "1"}));
}

TEST_F(SavedConnectionsStore, KeepsAtMostTwentyAndShorterListsReplaceLonger) {
  std::vector<SavedConnectionInfo> many;
  for (int i = 0; i < 25; ++i) many.push_back(sample("c" + std::to_string(i)));
  settings.save_connection_info(many, kApp);
  std::vector<SavedConnectionInfo> read = settings.get_saved_connection_info(kApp);
  ASSERT_EQ(read.size(), 20u);
  // Of 25 records, only the first twenty are kept, so the last one read is c19, not c24.
  EXPECT_EQ(read.back().nice_name_, "c19");

  settings.save_connection_info({sample("only")}, kApp);
  raw.sync();
  // Saving a shorter list rewrites the count and removes the entries past it. Otherwise stale
  // record 2 would linger in the file.
  EXPECT_EQ(raw.value("connection/size").toInt(), 1);
  EXPECT_FALSE(raw.contains("connection/2/info"));
  EXPECT_EQ(settings.get_saved_connection_info(kApp).size(), 1u);
}

struct StoredCountCase {
  const char* name;
  int stored_size;      // the count the file claims
  int entries_present;  // entries 1..n written
  size_t expected;
};

class StoredCountTest : public SavedConnectionsStore,
                        public ::testing::WithParamInterface<StoredCountCase> {};

// The count in the file is not taken on trust: a list is read no further than
// it can hold when written, nor past its last entry.
TEST_P(StoredCountTest, ReadsNoMoreEntriesThanPresentOrTwenty) {
  // A plain group is used instead of beginWriteArray, because endArray would write its own size
  // and hide the planted count.
  raw.beginGroup("connection");
  for (int i = 1; i <= GetParam().entries_present; ++i)
    raw.setValue(QString::number(i) + "/info",
                 QStringList{"c" + QString::number(i), "u", "n", "d", "i", "0"});
  raw.setValue("size", GetParam().stored_size);
  raw.endGroup();
  raw.sync();

  std::vector<SavedConnectionInfo> read = settings.get_saved_connection_info(kApp);
  ASSERT_EQ(read.size(), GetParam().expected);
  if (!read.empty()) {
    EXPECT_EQ(read.front().nice_name_, "c1");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredCountTest,
    ::testing::Values(StoredCountCase{"LargestCountOneEntry", 2147483647, 1, 1},
                      StoredCountCase{"CountPastTheEntries", 30, 3, 3},
                      StoredCountCase{"CountBelowTheEntries", 2, 3, 2},
                      StoredCountCase{"MoreThanTwentyWrittenByHand", 25, 25, 20},
                      StoredCountCase{"NegativeCount", -5, 2, 0}),
    [](const ::testing::TestParamInfo<StoredCountCase>& info) {
      return std::string(info.param.name);
    });

struct StoredEntryCase {
  const char* name;
  QStringList info;
  bool read;
  int32_t type;
};

class StoredEntryTest : public SavedConnectionsStore, public ::testing::WithParamInterface<StoredEntryCase> {};

TEST_P(StoredEntryTest, ReadsOrSkipsTheEntry) {
  // Here endArray writes a size of 3, so only the middle entry's contents vary.
  raw.beginWriteArray("connection");
  raw.setArrayIndex(0);
  raw.setValue("info", QStringList{"before", "u", "n", "d", "i", "0"});
  raw.setArrayIndex(1);
  raw.setValue("info", GetParam().info);
  raw.setArrayIndex(2);
  raw.setValue("info", QStringList{"after", "u", "n", "d", "i", "1"});
  raw.endArray();
  raw.sync();

  std::vector<SavedConnectionInfo> read = settings.get_saved_connection_info(kApp);
  // A malformed middle entry is dropped without ending the read, so "after" is still found.
  ASSERT_EQ(read.size(), GetParam().read ? 3u : 2u);
  EXPECT_EQ(read.front().nice_name_, "before");
  EXPECT_EQ(read.back().nice_name_, "after");
  if (GetParam().read) {
    // The cast compares the raw stored number, since 7 matches no named connection type.
    EXPECT_EQ(static_cast<int32_t>(read[1].connection_type_), GetParam().type);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredEntryTest,
    ::testing::Values(StoredEntryCase{"FiveItemsSkipped", {"a", "b", "c", "d", "e"}, false, 0},
                      StoredEntryCase{"TypeOne", {"a", "b", "c", "d", "e", "1"}, true, 1},
                      StoredEntryCase{"TypeNotANumber", {"a", "b", "c", "d", "e", "direct"}, true, 0},
                      StoredEntryCase{"TypeLeadingSpaceAndTail", {"a", "b", "c", "d", "e", "  1x"}, true, 1},
                      StoredEntryCase{"TypeOtherNumberKept", {"a", "b", "c", "d", "e", "7"}, true, 7},
                      StoredEntryCase{"TypeOutOfRange", {"a", "b", "c", "d", "e", "99999999999"}, true, 0},
                      StoredEntryCase{"ExtraItemsIgnored", {"a", "b", "c", "d", "e", "1", "x"}, true, 1}),
    [](const ::testing::TestParamInfo<StoredEntryCase>& info) { return std::string(info.param.name); });

}  // namespace
