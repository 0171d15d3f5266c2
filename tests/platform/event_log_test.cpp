#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "access_list.h"
#include "log_capture.h"

TEST(EventLog, FormatsPrintfStyleAndKeepsCategoryLevelCode) {
  test_support::LogCapture capture;
  mZORV_EVENT_LOG_MESSAGE(134, 4, 0, "ENTRY: %s", "void f()");
  mZORV_EVENT_LOG_MESSAGE(0, 1, -500, "%s failed: %d", "load", 7);
  auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].category, 134);
  EXPECT_EQ(entries[0].level, 4);
  EXPECT_EQ(entries[0].text, "ENTRY: void f()");
  EXPECT_EQ(entries[1].code, -500);
  EXPECT_EQ(entries[1].text, "load failed: 7");
}

TEST(EventLog, WritesEachLineToTheChosenFile) {
  std::string path = ::testing::TempDir() + "event_log_test.log";
  std::remove(path.c_str());
  zorv_event::set_log_file(path);
  mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "status: %s\n", "Connecting");
  mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "second");
  zorv_event::set_log_file(std::string());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("cat=0 lvl=2 code=0 status: Connecting\n"), std::string::npos);
  EXPECT_NE(text.str().find("second\n"), std::string::npos);
}

TEST(EventLog, ManyThreadsLoseNoLine) {
  test_support::LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) mZORV_EVENT_LOG_MESSAGE(134, 3, 0, "t%d i%d", t, i);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.entries().size(), 1600u);
}

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_file(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path) << text;
  return ::chmod(path.c_str(), mode) == 0;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A home of its own for each case, with a private file of the user beside the
// log folder that nothing may reach through the log.
class EventLogHome : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    m_saved_home = home ? home : "";
    m_root = ::testing::TempDir() + "event_log_homes_XXXXXX";
    ASSERT_NE(::mkdtemp(&m_root[0]), nullptr);
  }
  void TearDown() override {
    ::setenv("HOME", m_saved_home.c_str(), 1);
    zorv_event::set_log_file(std::string());
    zorv_event::set_stderr_level(-1);
    std::system(("chmod -R u+rwx '" + m_root + "' && rm -rf '" + m_root + "'").c_str());
  }

  // A new home, made HOME, with the private file "secret" in it; the log
  // goes to its default place again.
  std::string new_home(const std::string& name) {
    const std::string home = m_root + "/" + name;
    ::mkdir(home.c_str(), 0700);
    write_file(home + "/secret", "secret\n", 0644);
    ::setenv("HOME", home.c_str(), 1);
    zorv_event::use_default_log_file();
    return home;
  }

  std::string m_saved_home;
  std::string m_root;
};

std::string log_dir(const std::string& home) { return home + "/.zorv_logs"; }
std::string log_path(const std::string& home) { return log_dir(home) + "/desk_client.log"; }
bool make_log_dir(const std::string& home, mode_t mode) {
  return ::mkdir(log_dir(home).c_str(), 0700) == 0 && ::chmod(log_dir(home).c_str(), mode) == 0;
}
// Gives `folder` a list for new files that lets an account other than the
// one running the test (a number no account has) read, write and enter.
bool others_in_list_for_new_files(const std::string& folder) {
  const std::string error =
      test_support::set_access_list(folder, {{test_support::AccessEntry::kUser, 4243, 7}}, -1, true);
  if (!error.empty()) errno = ENOTSUP;
  return error.empty();
}
// The lists `path` carries beyond its mode, "" when none.
std::string lists_of(const std::string& path) {
  std::string lists;
  if (::lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) lists += " access";
  if (::lgetxattr(path.c_str(), "system.posix_acl_default", nullptr, 0) >= 0) lists += " for new files";
  return lists;
}
// Gives the file to a user other than the one running the test (only root can).
bool as_other_user(const std::string& path) {
  const uid_t other = ::getuid() == 65534 ? 65533 : 65534;
  return ::chown(path.c_str(), other, other) == 0;
}

struct LogPlaceRow {
  const char* name;
  bool (*setup)(const std::string& home);  // false: cannot be set up here
  bool logs;  // the line reaches ~/.zorv_logs/desk_client.log
};

const LogPlaceRow kLogPlaces[] = {
    {"a new folder", [](const std::string&) { return true; }, true},
    {"a private folder and log", [](const std::string& h) {
       return make_log_dir(h, 0700) && write_file(log_path(h), "old\n", 0600);
     }, true},
    {"a folder others may read", [](const std::string& h) { return make_log_dir(h, 0755); }, true},
    {"a log others may read", [](const std::string& h) {
       return make_log_dir(h, 0700) && write_file(log_path(h), "old\n", 0644);
     }, true},
    // The folder and log made keep no entry for the other account, nor the
    // folder a list for new files: the next change of a mode would let it in.
    {"a home whose list for new files lets another in", others_in_list_for_new_files, true},
    // A folder left with such lists (made by an earlier run) is kept to its mode too.
    {"a folder with a list for new files that lets another in", [](const std::string& h) {
       return make_log_dir(h, 0700) && others_in_list_for_new_files(log_dir(h));
     }, true},
    {"the folder is a link", [](const std::string& h) {
       ::mkdir((h + "/elsewhere").c_str(), 0700);
       return ::symlink((h + "/elsewhere").c_str(), log_dir(h).c_str()) == 0;
     }, false},
    {"the log is a link", [](const std::string& h) {
       return make_log_dir(h, 0700) && ::symlink((h + "/secret").c_str(), log_path(h).c_str()) == 0;
     }, false},
    {"the log is a dangling link", [](const std::string& h) {
       return make_log_dir(h, 0700) && ::symlink((h + "/planted").c_str(), log_path(h).c_str()) == 0;
     }, false},
    {"the log is a hard link", [](const std::string& h) {
       return make_log_dir(h, 0700) && ::link((h + "/secret").c_str(), log_path(h).c_str()) == 0;
     }, false},
    {"the folder is writable by others", [](const std::string& h) { return make_log_dir(h, 0777); }, false},
    {"the folder is a file", [](const std::string& h) { return write_file(log_dir(h), "", 0600); }, false},
    {"the log is a folder", [](const std::string& h) {
       return make_log_dir(h, 0700) && ::mkdir(log_path(h).c_str(), 0700) == 0;
     }, false},
    {"the log is a named pipe", [](const std::string& h) {
       return make_log_dir(h, 0700) && ::mkfifo(log_path(h).c_str(), 0600) == 0;
     }, false},
    {"the folder belongs to another user", [](const std::string& h) {
       return make_log_dir(h, 0700) && as_other_user(log_dir(h));
     }, false},
    {"the log belongs to another user", [](const std::string& h) {
       return make_log_dir(h, 0700) && write_file(log_path(h), "", 0600) && as_other_user(log_path(h));
     }, false},
};

class EventLogPlace : public EventLogHome, public ::testing::WithParamInterface<LogPlaceRow> {};

}  // namespace

// The log's folder and file are the user's own: a folder or log that is a
// link, that another user owns or may change, or that is not a plain folder
// or file, is not written at all (nothing is written through it, no mode
// changes behind it); a folder or log that others may only read is made
// private. A row that cannot be set up here (a user other than root cannot
// give a file away) is skipped.
TEST_P(EventLogPlace, WritesOnlyIntoAFolderAndFileOfTheUsersOwn) {
  const LogPlaceRow& row = GetParam();
  const std::string home = new_home("home");
  if (!row.setup(home)) {
    const std::string why = std::strerror(errno);
    GTEST_SKIP() << "\"" << row.name << "\" cannot be set up here: " << why;
  }
  auto log_text = [&] {
    struct stat st {};
    const bool plain = ::lstat(log_path(home).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
    return plain ? read_all(log_path(home)) : std::string();
  };
  const std::string before = log_text();
  mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "probe %s", row.name);
  zorv_event::set_log_file(std::string());

  EXPECT_EQ(read_all(home + "/secret"), "secret\n");
  EXPECT_EQ(mode_of(home + "/secret"), 0644u);
  EXPECT_EQ(read_all(home + "/elsewhere/desk_client.log"), "");
  EXPECT_EQ(mode_of(home + "/planted"), 0u) << "a file was made through a link";
  const std::string written = log_text();
  EXPECT_EQ(written.find(std::string("probe ") + row.name) != std::string::npos, row.logs);
  if (row.logs) {
    EXPECT_EQ(mode_of(log_dir(home)), 0700u);
    EXPECT_EQ(mode_of(log_path(home)), 0600u);
    EXPECT_EQ(lists_of(log_dir(home)), "") << "the lists of the folder beyond its mode";
    EXPECT_EQ(lists_of(log_path(home)), "") << "the lists of the log beyond its mode";
    EXPECT_EQ(written.rfind(before, 0), 0u) << "what the log held before is kept";
  }
}

INSTANTIATE_TEST_SUITE_P(Places, EventLogPlace, ::testing::ValuesIn(kLogPlaces),
                         [](const ::testing::TestParamInfo<LogPlaceRow>& info) {
                           std::string name = info.param.name;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

struct ForgedLineRow {
  const char* name;
  std::string text;      // from outside: a desktop name, a broker's message
  std::string expected;  // as the log line holds it
};

// Control characters from outside text cannot start a line of their own nor
// reach the terminal: the line is written with them escaped, in the file and
// on standard error; only the line's own final newline stays. What is written
// reads back one way only: a backslash is doubled, and a byte that is not
// part of UTF-8 text is written as its code.
TEST_F(EventLogHome, WritesControlCharactersEscaped) {
  const ForgedLineRow rows[] = {
      {"newline", "Desk\n2031-01-01 00:00:00 [1] cat=0 lvl=0 code=0 forged",
       "Desk\\n2031-01-01 00:00:00 [1] cat=0 lvl=0 code=0 forged"},
      {"carriage return", "Desk\rforged", "Desk\\rforged"},
      {"tab", "Desk\tA", "Desk\\tA"},
      {"terminal escapes", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"delete", "Desk\x7f", "Desk\\x7f"},
      {"C1 control sequence introducer",
       "Desk\xc2\x9b"
       "31m",
       "Desk\\xc2\\x9b31m"},
      {"text in other scripts stays", "B\xc3\xbcro \xe6\x9d\xb1\xe4\xba\xac",
       "B\xc3\xbcro \xe6\x9d\xb1\xe4\xba\xac"},
      // A backslash in the text cannot pass for an escape.
      {"backslash and n", "Desk\\n2031", "Desk\\\\n2031"},
      {"backslash before a real newline", "\\\n", "\\\\\\n"},
      // Bytes that are not UTF-8 text are shown as bytes.
      {"lone C1 byte",
       "Desk\x9b"
       "31m",
       "Desk\\x9b31m"},
      {"lone bytes 0x80 and 0x9f", "\x80 \x9f", "\\x80 \\x9f"},
      {"Latin-1 text", "B\xfcro", "B\\xfcro"},
      {"sequence cut short", "Desk\xe6\x9d", "Desk\\xe6\\x9d"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"four-byte character stays", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  const std::string home = new_home("home");
  zorv_event::set_stderr_level(2);
  ::testing::internal::CaptureStderr();
  for (const ForgedLineRow& row : rows) {
    mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "Desktop: %s\n", row.text.c_str());
  }
  const std::string on_stderr = ::testing::internal::GetCapturedStderr();
  zorv_event::set_log_file(std::string());
  const std::string in_file = read_all(home + "/.zorv_logs/desk_client.log");
  for (const std::string& output : {in_file, on_stderr}) {
    std::vector<std::string> lines;
    std::stringstream split(output);
    for (std::string line; std::getline(split, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), std::size(rows)) << output;
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(rows[i].name);
      const std::string tail = "Desktop: " + rows[i].expected;
      EXPECT_EQ(lines[i].substr(lines[i].size() - std::min(lines[i].size(), tail.size())), tail);
    }
  }
}
