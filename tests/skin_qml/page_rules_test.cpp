// The page rules that need no screen: name simplification, desktop names and
// the saved-connection edits of the connection-manager page.
#include "page_rules.h"

#include <gtest/gtest.h>

namespace {

SavedConnectionInfo named(const std::string& name, const std::string& url = "host") {
  SavedConnectionInfo info;
  return info.niceName(name).brokerUrl(url).userName("u").domain("d").desktopId("CN=Pool,OU=x");
}

std::vector<std::string> names(const std::vector<SavedConnectionInfo>& connections) {
  std::vector<std::string> out;
  for (const auto& c : connections) out.push_back(c.nice_name_);
  return out;
}

struct TextRow {
  const char* name;
  std::string in;
  std::string out;
};

TEST(PageRules, Simplified) {
  const TextRow rows[] = {
      {"unchanged", "host.example.com", "host.example.com"},
      {"blanks around", "  host.example.com \t", "host.example.com"},
      {"inner run folded", "My  Work\t\tPC", "My Work PC"},
      {"only blanks", "   ", ""},
      {"empty", "", ""},
      {"non-ASCII kept", " B\xc3\xbcro  1 ", "B\xc3\xbcro 1"},
  };
  for (const auto& row : rows) EXPECT_EQ(page_rules::simplified(row.in), row.out) << row.name;
}

TEST(PageRules, DesktopName) {
  const TextRow rows[] = {
      {"marker first", "CN=Pool7,OU=Desktops", "Pool7"},
      {"lower-case marker", "cn=Pool7", "Pool7"},
      {"marker later", "OU=x,CN=Pool7", "Pool7"},
      {"mixed-case marker", "ou=x,Cn=Pool 7,dc=example", "Pool 7"},
      {"no marker", "OU=Desktops", ""},
      {"empty id", "", ""},
      {"nothing after the marker", "cn=", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(page_rules::desktop_name(row.in), row.out) << row.name;
}

TEST(PageRules, NameExistsIsExact) {
  const std::vector<SavedConnectionInfo> saved = {named("Office"), named("Home")};
  EXPECT_TRUE(page_rules::name_exists(saved, "Office"));
  EXPECT_FALSE(page_rules::name_exists(saved, "office"));
  EXPECT_FALSE(page_rules::name_exists(saved, "Off ice"));
  EXPECT_FALSE(page_rules::name_exists(saved, ""));
  EXPECT_FALSE(page_rules::name_exists({}, "Office"));
  EXPECT_TRUE(page_rules::name_exists({named("")}, ""));
}

TEST(PageRules, DeleteTakesTheFirstOfEqualNamesAndKeepsTheOrder) {
  std::vector<SavedConnectionInfo> saved = {named("A"), named("Twin", "first"), named("B"), named("Twin", "second")};
  EXPECT_TRUE(page_rules::delete_first_named(saved, "Twin"));
  EXPECT_EQ(names(saved), (std::vector<std::string>{"A", "B", "Twin"}));
  EXPECT_EQ(saved[2].broker_url_, "second");
  EXPECT_FALSE(page_rules::delete_first_named(saved, "missing"));
  EXPECT_EQ(saved.size(), 3u);
}

TEST(PageRules, RenameFoldsTheNewNameAndKeepsTheOtherFields) {
  std::vector<SavedConnectionInfo> saved = {named("Twin", "first"), named("Twin", "second")};
  saved[0].connection_type_ = SavedConnectionInfo::kHardHost;
  EXPECT_TRUE(page_rules::rename_first_named(saved, "Twin", "  New   name "));
  EXPECT_EQ(saved[0].nice_name_, "New name");
  EXPECT_EQ(saved[0].broker_url_, "first");
  EXPECT_EQ(saved[0].user_name_, "u");
  EXPECT_EQ(saved[0].domain_, "d");
  EXPECT_EQ(saved[0].desktop_id_, "CN=Pool,OU=x");
  EXPECT_EQ(saved[0].connection_type_, SavedConnectionInfo::kHardHost);
  EXPECT_EQ(saved[1].nice_name_, "Twin");
  EXPECT_FALSE(page_rules::rename_first_named(saved, "missing", "x"));
}

TEST(PageRules, DomainIndexWrittenByThePage) {
  struct Row {
    int index, count, current;
    bool taken;
  } rows[] = {
      {1, 3, 0, true}, {2, 3, 0, true}, {0, 3, 0, false}, {-1, 3, 0, false}, {3, 3, 0, false}, {0, 0, 0, false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(page_rules::domain_index_acceptable(r.index, r.count, r.current), r.taken)
        << r.index << " of " << r.count << " from " << r.current;
}

}  // namespace
