// The dialogs' screen-free rules, as tables.
#include <gtest/gtest.h>

#include "dialog_rules.h"

using namespace dialog_rules;

namespace {

// One row of the recent-servers rule. The combo box's entries and current index are the state
// before confirming, edit_text is what the edit field holds then, and stored is the list expected
// to be saved.
struct RecentRow {
  const char* name;
  QStringList entries;
  int current;
  QString edit_text;
  QStringList stored;
};

class RecentServers : public ::testing::TestWithParam<RecentRow> {};

// commit_edit folds the edit text into the choices, and list_to_store turns the result into the
// order that is saved. The test chains the two exactly as a confirm does.
TEST_P(RecentServers, StoresTheAddressUsedFirst) {
  const RecentRow& row = GetParam();
  const AddressChoices committed = commit_edit({row.entries, row.current, row.edit_text});
  EXPECT_EQ(list_to_store(committed), row.stored);
}

// Tracing the rows: text equal to the current entry moves that entry to the top ("b" at index 1
// gives b,a,c), and any other text is inserted at the top. Matching is case-sensitive and
// duplicates are kept (b,a,b). An empty edit field leaves the list alone. In "typed_into_five" the
// rule keeps all six entries, while the dialog table stores only five.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecentServers,
    ::testing::Values(
        RecentRow{"nothing_edited", {"a", "b", "c"}, 0, "a", {"a", "b", "c"}},
        RecentRow{"second_picked", {"a", "b", "c"}, 1, "b", {"b", "a", "c"}},
        RecentRow{"typed_over_current", {"a", "b", "c"}, 0, "d", {"d", "a", "b", "c"}},
        RecentRow{"typed_into_five", {"a", "b", "c", "d", "e"}, 0, "f", {"f", "a", "b", "c", "d", "e"}},
        RecentRow{"typed_equal_to_other_entry", {"a", "b"}, 0, "b", {"b", "a", "b"}},
        RecentRow{"differs_in_case", {"a"}, 0, "A", {"A", "a"}},
        // The first address typed into an empty list is kept, OK or Return.
        RecentRow{"first_address_into_empty_list", {}, -1, "broker.example.com", {"broker.example.com"}},
        RecentRow{"empty_edit_field", {"a", "b"}, 0, "", {"a", "b"}},
        RecentRow{"empty_list_empty_field", {}, -1, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// commit_edit alone: "d" differs from the current "b", so it goes in at index 0 and becomes
// current, even though index 1 was current before.
TEST(RecentServersCommit, InsertsAtTopAndMakesItCurrent) {
  const AddressChoices committed = commit_edit({{"a", "b", "c"}, 1, "d"});
  EXPECT_EQ(committed.entries, (QStringList{"d", "a", "b", "c"}));
  EXPECT_EQ(committed.current, 0);
}

// The row holds a focus already computed. The rule functions run when the rows are built, and the
// test only compares the two values.
struct FocusRow {
  const char* name;
  Focus got;
  Focus expected;
};

class FocusRules : public ::testing::TestWithParam<FocusRow> {};

TEST_P(FocusRules, GoesToTheFirstThingToDo) { EXPECT_EQ(GetParam().got, GetParam().expected); }

// As the rows read, login_focus takes user empty, password empty and the domain count. The user
// comes first, then the secret. With both filled, focus goes to the buttons, or to the domain
// field only when no domain is listed. A filled token is the one case that leaves focus where it
// was.
INSTANTIATE_TEST_SUITE_P(
    Rows, FocusRules,
    ::testing::Values(FocusRow{"login_empty_user", login_focus(true, true, 2), Focus::user_name},
                      FocusRow{"login_empty_password", login_focus(false, true, 2), Focus::secret},
                      FocusRow{"login_filled_with_domains", login_focus(false, false, 2), Focus::buttons},
                      FocusRow{"login_filled_without_domains", login_focus(false, false, 0), Focus::domain},
                      FocusRow{"passcode_empty_user", passcode_focus(true, false), Focus::user_name},
                      FocusRow{"passcode_preset_user", passcode_focus(false, true), Focus::secret},
                      FocusRow{"passcode_filled", passcode_focus(false, false), Focus::buttons},
                      FocusRow{"new_pin_empty", new_pin_focus(true), Focus::secret},
                      FocusRow{"new_pin_filled", new_pin_focus(false), Focus::buttons},
                      FocusRow{"token_empty", token_focus(true), Focus::secret},
                      FocusRow{"token_filled_stays", token_focus(false), Focus::unchanged},
                      FocusRow{"card_pin_empty", smartcard_pin_focus(true), Focus::secret},
                      FocusRow{"card_pin_filled", smartcard_pin_focus(false), Focus::buttons}),
    [](const auto& info) { return std::string(info.param.name); });

struct PinRow {
  const char* name;
  QString pin1, pin2;
  bool mismatch_shown, ok_enabled;
};

class PinMatch : public ::testing::TestWithParam<PinRow> {};

// OK is enabled only for two equal, non-empty PINs. The mismatch text shows whenever the two
// differ, including one empty ("", "12"), but not when both are empty. Comparison is
// case-sensitive.
TEST_P(PinMatch, OkOnlyForEqualNonEmptyPins) {
  const PinRow& row = GetParam();
  const PinCheck check = check_pins(row.pin1, row.pin2);
  EXPECT_EQ(check.mismatch_shown, row.mismatch_shown);
  EXPECT_EQ(check.ok_enabled, row.ok_enabled);
}

INSTANTIATE_TEST_SUITE_P(Rows, PinMatch,
                         ::testing::Values(PinRow{"both_empty", "", "", false, false},
                                           PinRow{"equal", "1234", "1234", false, true},
                                           PinRow{"prefix", "1234", "123", true, false},
                                           PinRow{"one_empty", "", "12", true, false},
                                           PinRow{"case_differs", "abC", "abc", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FingerprintRow {
  const char* name;
  QString summary;
  QString shown;
};

class Fingerprints : public ::testing::TestWithParam<FingerprintRow> {};

// The formatter drops the spaces and writes blocks of four characters, each followed by a space,
// including a short last block. For example, "AB CD EF 01 23 " becomes ABCD, EF01, 23, giving
// "ABCD EF01 23 ". "<Unknown>" (nine characters) becomes "<Unk nown > ", and empty stays empty.
TEST_P(Fingerprints, BlocksOfFour) { EXPECT_EQ(format_fingerprint(GetParam().summary), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Rows, Fingerprints,
    ::testing::Values(
        FingerprintRow{"example", "AB CD EF 01 23 ", "ABCD EF01 23 "},
        FingerprintRow{"sha1_twenty_bytes", "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 01 02 03 04 ",
                       "0011 2233 4455 6677 8899 AABB CCDD EEFF 0102 0304 "},
        FingerprintRow{"md5_sixteen_bytes", "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ",
                       "0011 2233 4455 6677 8899 AABB CCDD EEFF "},
        FingerprintRow{"placeholder", "<Unknown>", "<Unk nown > "},
        FingerprintRow{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first character is raised to upper case, and the rest is left untouched; an empty
// string stays empty. add_spaces with a block size of 0 returns the text unchanged.
TEST(CertificateTexts, FirstLetterUpperCase) {
  EXPECT_EQ(capitalise_first("the certificate has expired."), "The certificate has expired.");
  EXPECT_EQ(capitalise_first(""), "");
  EXPECT_EQ(capitalise_first("already Upper"), "Already Upper");
  EXPECT_EQ(add_spaces("abcdef", 0), "abcdef");
}

struct DisclaimerRow {
  const char* name;
  QString text;
  QString shown;
  bool is_rich;
};

class Disclaimers : public ::testing::TestWithParam<DisclaimerRow> {};

// prepare_disclaimer returns the text to show and whether it is to be shown as rich text. The text
// is judged by its content, not by any flag from the caller.
TEST_P(Disclaimers, KeepsSimpleFormattingOnly) {
  const Disclaimer d = prepare_disclaimer(GetParam().text);
  EXPECT_EQ(d.text, GetParam().shown);
  EXPECT_EQ(d.is_rich, GetParam().is_rich);
}

// Text without tags stays as it is and is not rich, even with a "<" in it. Once tags are present,
// simple markup is kept but rewritten ("<br/>" becomes "<br>"), and images, link targets and
// attributes are removed. Script and style elements lose their content too, and a tag that never
// closes is escaped into visible text.
INSTANTIATE_TEST_SUITE_P(
    Rows, Disclaimers,
    ::testing::Values(
        DisclaimerRow{"plain_unchanged", "Use is monitored. 3 < 4.", "Use is monitored. 3 < 4.", false},
        DisclaimerRow{"simple_markup_kept", "<p><b>Warning</b><br/>Text</p>", "<p><b>Warning</b><br>Text</p>", true},
        DisclaimerRow{"remote_image_dropped", "<b>Hi</b><img src=\"http://tracker.example/x.png\">",
                      "<b>Hi</b>", true},
        DisclaimerRow{"link_loses_its_target", "<p>See <a href=\"http://evil.example\">terms</a></p>",
                      "<p>See terms</p>", true},
        DisclaimerRow{"attributes_dropped", "<p style=\"background:url(http://x/y)\">T</p>", "<p>T</p>", true},
        DisclaimerRow{"script_and_style_content_dropped",
                      "<b>A</b><style>p{}</style><script>alert(1)</script>B", "<b>A</b>B", true},
        DisclaimerRow{"unterminated_tag_escaped", "<b>A</b><img src='http://x'", "<b>A</b>&lt;img src='http://x'",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
