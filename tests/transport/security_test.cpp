// Certificate details against the openssl command's view of the same file,
// the self-issued test, and the pinned-fingerprint store file in a temporary
// home folder.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <new>
#include <filesystem>
#include <thread>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "access_list.h"
#include "as_account.h"
#include "cert_factory.h"
#include "certificate_store.h"
#include "full_store.h"
#include "kovra_security.h"
#include "log_capture.h"
#include "temp_home.h"

// The largest single allocation made while a test watches: reading a store
// must never ask for more memory than the file could fill. While watching,
// a request beyond kRefusedAbove fails at once instead of being served.
namespace allocation_watch {
// While false, allocate neither records nor refuses anything. Because the flag is global,
// allocations made by every thread count while any Scope lives, not just those of the thread that
// opened it.
std::atomic<bool> on{false};
// Grows only while a Scope is open, and is read by the watched code before its Scope closes.
std::atomic<std::size_t> largest{0};
// 64 MiB, which is 67,108,864 bytes. This is far above the 64 KiB the unusable-store test allows,
// so a read that trusts a huge length fails fast rather than exhausting memory.
constexpr std::size_t kRefusedAbove = std::size_t(64) << 20;

// Serves both replaced operator new forms, so every plain new in the test binary passes through
// here.
void* allocate(std::size_t size) {
  if (on.load(std::memory_order_relaxed)) {
    // Raises largest to size only when size is bigger. A failed compare_exchange_weak reloads
    // seen, so the loop stops once another thread has stored a value at least as big. For example,
    // with seen at 100 and size 80, it never enters the loop.
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    // The size is recorded before the refusal, so a refused request still shows up in largest and
    // fails the 64 KiB check.
    if (size > kRefusedAbove) throw std::bad_alloc();
  }
  // A zero-byte new must still return a distinct pointer, so it asks malloc for one byte. A null
  // result from malloc becomes bad_alloc, as operator new requires.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

// Watches the allocations of one scope.
struct Scope {
  // Clears the previous maximum before switching the watch on, so each scope reports only its own
  // largest request.
  Scope() {
    largest = 0;
    on = true;
  }
  // Leaves largest as it stands, so a value read after the scope closes is still the scope's
  // maximum.
  ~Scope() { on = false; }
};
}  // namespace allocation_watch

// Replaces the global operators for the whole binary. The deletes below use free because allocate
// gets its memory from malloc.
void* operator new(std::size_t size) { return allocation_watch::allocate(size); }
void* operator new[](std::size_t size) { return allocation_watch::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, since free needs none.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using test_support::CertFactory;
using test_support::CertKind;

// Lets CertPtr release certificates with X509_free. unique_ptr never calls the deleter on a null
// pointer.
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// Takes ownership of what load_cert_file returns. Callers that need a certificate check it first,
// as MatchTheOpensslView does with ASSERT_TRUE.
CertPtr load(CertKind kind) {
  return CertPtr(test_support::load_cert_file(CertFactory::shared().cert_file(kind)));
}

// One line of `openssl x509 -noout <option>` for the file, after its "=".
std::string openssl_field(const std::string& file, const std::string& option) {
  // With -dateopt iso_8601, the start and end dates come out in the fixed layout that
  // as_details_date cuts by position. The file name is put between single quotes for the shell.
  std::string command = "openssl x509 -noout -dateopt iso_8601 " + option + " -in '" + file + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  // If no process could be started, the empty result fails the comparison it feeds.
  if (!pipe) return "";
  char buf[512] = {};
  // Reads only the first line, up to 511 characters. No output at all gives an empty line.
  std::string line = std::fgets(buf, sizeof buf, pipe) ? buf : "";
  ::pclose(pipe);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Drops the label up to the first "=", so "serial=00" gives "00". A line without "=" is returned
  // whole.
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(eq + 1);
}

// "AB:CD:EF" as the details show it: "AB CD EF ".
std::string as_details_fingerprint(std::string colons) {
  // Twenty SHA-1 bytes give 59 characters, which becomes 60 with the trailing space. Sixteen MD5
  // bytes give 48. These are the lengths checked in MatchTheOpensslView.
  for (char& c : colons) {
    if (c == ':') c = ' ';
  }
  return colons + " ";
}

// "2026-12-13 14:50:57Z" as the details show it: two-digit years before
// 2050 (UTC time form), four digits from 2050 on (generalised time form).
std::string as_details_date(const std::string& iso) {
  // Fixed positions: the year is at 0–3, the month at 5–6 and the day at 8–9. An input too short
  // for these offsets makes substr or stoi throw, which fails the test.
  std::string year = iso.substr(0, 4), month = iso.substr(5, 2), day = iso.substr(8, 2);
  // For example, 2049-12-31 gives "31/12/49 (DD/MM/YY)", while 2050-01-01 gives "01/01/2050
  // (DD/MM/YYYY)".
  if (std::stoi(year) < 2050) return day + "/" + month + "/" + year.substr(2) + " (DD/MM/YY)";
  return day + "/" + month + "/" + year + " (DD/MM/YYYY)";
}

// Holds the name parts that are expected literally. Serial, fingerprints and dates are instead
// taken from openssl at run time.
struct DetailsRow {
  const char* name;
  CertKind kind;
  const char* subject_cn;
  const char* subject_o;
  const char* subject_ou;
  const char* issuer_cn;
};
// gtest prints a row by its name alone in failure messages.
void PrintTo(const DetailsRow& row, std::ostream* os) { *os << row.name; }

class CertDetails : public ::testing::TestWithParam<DetailsRow> {
 protected:
  void SetUp() override { zorv_event::set_log_file(std::string()); }
};

// Each field load_from_cert fills is checked either against the row or against the openssl
// command's output for the same file.
TEST_P(CertDetails, MatchTheOpensslView) {
  const DetailsRow& row = GetParam();
  const std::string file = CertFactory::shared().cert_file(row.kind);
  CertPtr cert = load(row.kind);
  ASSERT_TRUE(cert);
  Security::X509CertInfo info;
  info.load_from_cert(cert.get());
  EXPECT_EQ(info.subject_cn, row.subject_cn);
  EXPECT_EQ(info.subject_o, row.subject_o);
  EXPECT_EQ(info.subject_ou, row.subject_ou);
  EXPECT_EQ(info.issuer_cn, row.issuer_cn);
  EXPECT_EQ(info.serial_number, openssl_field(file, "-serial"));
  EXPECT_EQ(info.sha1_fingerprint, as_details_fingerprint(openssl_field(file, "-fingerprint -sha1")));
  EXPECT_EQ(info.md5_fingerprint, as_details_fingerprint(openssl_field(file, "-fingerprint -md5")));
  EXPECT_EQ(info.not_before, as_details_date(openssl_field(file, "-startdate")));
  EXPECT_EQ(info.not_after, as_details_date(openssl_field(file, "-enddate")));
  // The fixed lengths also catch a fingerprint that is shorter but matches a shortened openssl
  // line.
  EXPECT_EQ(info.sha1_fingerprint.size(), 60u);
  EXPECT_EQ(info.md5_fingerprint.size(), 48u);
}

// The self-signed row has no OU, so "<Unknown>" is expected there. Its issuer CN equals its
// subject CN because it issued itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, CertDetails,
    ::testing::Values(
        DetailsRow{"server", CertKind::kServer, "localhost", "Desk Test Brokers", "Front Door",
                   "Desk Test Root"},
        DetailsRow{"self_signed_without_ou", CertKind::kSelfSigned, "localhost",
                   "Desk Self Signed", "<Unknown>", "localhost"},
        DetailsRow{"authority_until_2060", CertKind::kCa, "Desk Test Root",
                   "Desk Test Authority", "Testing", "Desk Test Root"},
        DetailsRow{"expired", CertKind::kExpired, "localhost", "Desk Test Brokers", "Old",
                   "Desk Test Root"}),
    [](const ::testing::TestParamInfo<DetailsRow>& info) { return std::string(info.param.name); });

// A record that has loaded nothing must show "<Unknown>" in every one of its eleven text fields.
TEST(CertDetailsRecord, FreshRecordIsUnknownEverywhere) {
  Security::X509CertInfo info;
  // Pointers to the fields let one loop check them all.
  for (const std::string* field :
       {&info.subject_cn, &info.subject_o, &info.subject_ou, &info.serial_number, &info.issuer_cn,
        &info.issuer_o, &info.issuer_ou, &info.not_before, &info.not_after,
        &info.sha1_fingerprint, &info.md5_fingerprint}) {
    EXPECT_EQ(*field, "<Unknown>");
  }
}

// load_from_cert is called twice on one record. Fields the second certificate lacks, such as the
// OU, must go back to "<Unknown>" rather than keep "Front Door".
TEST(CertDetailsRecord, SecondCertificateNeverShowsPartsOfTheFirst) {
  zorv_event::set_log_file(std::string());
  Security::X509CertInfo info;
  info.load_from_cert(load(CertKind::kServer).get());
  ASSERT_EQ(info.subject_ou, "Front Door");
  info.load_from_cert(load(CertKind::kSelfSigned).get());
  EXPECT_EQ(info.subject_ou, "<Unknown>");
  EXPECT_EQ(info.issuer_ou, "<Unknown>");
  EXPECT_EQ(info.issuer_cn, "localhost");
}

// Certificates with hand-picked names and times.
CertPtr make_cert(const std::vector<std::pair<std::string, std::string>>& subject,
                  const char* not_before, const char* not_after) {
  // Each call makes a fresh P-256 key that signs the certificate itself.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  CertPtr cert(X509_new());
  // Version fields count from zero, so 2 marks an X.509 v3 certificate.
  X509_set_version(cert.get(), 2);
  // Serial zero is shown as "00", as CertTimes expects.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 0);
  // ASN1_TIME_set_string takes either the 13-character UTC form or the 15-character generalised
  // form. The form given decides which layout load_from_cert shows.
  ASN1_TIME_set_string(X509_getm_notBefore(cert.get()), not_before);
  ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), not_after);
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& part : subject) {
    // A length of -1 takes the whole C string. Location -1 with set 0 appends each part as a new
    // entry, in the order given, so repeated attributes stay distinct.
    X509_NAME_add_entry_by_txt(name, part.first.c_str(), MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(part.second.c_str()), -1, -1,
                               0);
  }
  // The issuer is the subject, so the certificate is self-issued. Issuer fields mirror the subject
  // fields.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key);
  X509_sign(cert.get(), key, EVP_sha256());
  // The key is freed once it has signed; the certificate is returned on its own.
  EVP_PKEY_free(key);
  return cert;
}

struct TimeRow {
  const char* name;
  // For example, "491231235959Z" has 13 characters and "20500101000000Z" has 15.
  const char* not_before;  // ASN.1 text: 13 characters UTC time, 15 generalised
  const char* not_after;
  const char* shown_before;
  const char* shown_after;
};
void PrintTo(const TimeRow& row, std::ostream* os) { *os << row.name; }

class CertTimes : public ::testing::TestWithParam<TimeRow> {};

// The first row crosses the form boundary: 1949 comes back with two digits and 2050 with four. The
// second row uses the UTC form at both ends.
TEST_P(CertTimes, AreShownDayMonthYear) {
  zorv_event::set_log_file(std::string());
  CertPtr cert = make_cert({{"CN", "t"}}, GetParam().not_before, GetParam().not_after);
  Security::X509CertInfo info;
  info.load_from_cert(cert.get());
  EXPECT_EQ(info.not_before, GetParam().shown_before);
  EXPECT_EQ(info.not_after, GetParam().shown_after);
  EXPECT_EQ(info.serial_number, "00");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CertTimes,
    ::testing::Values(TimeRow{"utc_and_generalised", "491231235959Z", "20500101000000Z",
                              "31/12/49 (DD/MM/YY)", "01/01/2050 (DD/MM/YYYY)"},
                      TimeRow{"utc_both", "140315120000Z", "250101000000Z",
                              "15/03/14 (DD/MM/YY)", "01/01/25 (DD/MM/YY)"}),
    [](const ::testing::TestParamInfo<TimeRow>& info) { return std::string(info.param.name); });

// With OU entries "First" then "Second", the shown OU is the later one, while a single O entry
// comes through unchanged.
TEST(CertNames, RepeatedAttributeKeepsTheLast) {
  zorv_event::set_log_file(std::string());
  CertPtr cert = make_cert({{"O", "Org"}, {"OU", "First"}, {"OU", "Second"}, {"CN", "n"}},
                           "250101000000Z", "260101000000Z");
  Security::X509CertInfo info;
  info.load_from_cert(cert.get());
  EXPECT_EQ(info.subject_ou, "Second");
  EXPECT_EQ(info.subject_o, "Org");
}

// Both self-signed and CA certificates count as self-issued, and the server certificate does not.
// The check is made on subject and issuer names.
TEST(SelfIssued, NamesDecide) {
  test_support::LogCapture log;
  EXPECT_TRUE(Security::self_issued_cert(load(CertKind::kSelfSigned).get()));
  EXPECT_TRUE(Security::self_issued_cert(load(CertKind::kCa).get()));
  EXPECT_FALSE(Security::self_issued_cert(load(CertKind::kServer).get()));
  // Takes two lines of the captured log under the given code. rfind with position 0 tests "starts
  // with".
  auto lines = log.texts(134, 2);
  ASSERT_GE(lines.size(), 2u);
  // The first call logs the subject name and then the issuer name. For the self-signed certificate
  // they are the same name.
  EXPECT_EQ(lines[0].rfind("Subject name: /C=US/O=Desk Self Signed/CN=localhost", 0), 0u);
  EXPECT_EQ(lines[1].rfind("Issuer name: /C=US/O=Desk Self Signed/CN=localhost", 0), 0u);
}

// The store file.

class CertStore : public ::testing::Test {
 protected:
  // The store file sits directly in the temporary home that m_home provides.
  std::string path() const { return m_home.path() + "/.cert_store"; }
  std::string read_file() const {
    std::ifstream in(path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  test_support::TempHome m_home;
};

// Writes two hosts, one verified and one not, then reads them back into a second store object.
TEST_F(CertStore, RoundTripThroughTheFileInHome) {
  auto server = load(CertKind::kServer);
  auto self = load(CertKind::kSelfSigned);
  Security::certificate_store store;
  // The store takes its path from the home folder, as CertStorePath shows for an unset HOME.
  EXPECT_EQ(store.get_cert_store_pathname(), path());
  store.add_certificate("broker.example", server.get(), true);
  store.add_certificate("other.example", self.get(), false);
  ASSERT_TRUE(store.store());

  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file().rfind("22 serialization::archive ", 0), 0u);

  Security::certificate_store again;
  ASSERT_TRUE(again.load());
  // As the checks show, check_certificate gives 1 for the pinned certificate. It gives 2 for a
  // different certificate at a host pinned as verified, 3 at a host pinned unverified, and 4 for a
  // host never seen.
  EXPECT_EQ(again.entries().size(), 2u);
  EXPECT_EQ(again.check_certificate("broker.example", server.get()), 1);
  EXPECT_EQ(again.check_certificate("broker.example", self.get()), 2);
  EXPECT_EQ(again.check_certificate("other.example", self.get()), 1);
  EXPECT_EQ(again.check_certificate("other.example", server.get()), 3);
  EXPECT_EQ(again.check_certificate("third.example", server.get()), 4);
  EXPECT_EQ(again.entries().at("broker.example").length, 20u);
}

// A store as the client has always written it loads as it stands.
TEST_F(CertStore, StoreWrittenEarlierLoads) {
  // The text below is written verbatim as a store in the layout already on disk. The test checks
  // the entries it yields, not how they are encoded.
  std::string zeros;
  for (int i = 0; i < 44; ++i) zeros += " 0";
  std::ofstream(path(), std::ios::trunc)
      << "22 serialization::archive 18 0 0 2 0 0 0 13 Other.example 0 0 0 20 64 255 254 253 252 251 250 249 248 "
         "247 246 245 244 243 242 241 240 239 238 237 236"
      << zeros
      << " 14 broker.example 1 20 64 0 13 26 39 52 65 78 91 104 117 130 143 156 169 182 195 208 221 234 247"
      << zeros << "\n";
  Security::certificate_store store;
  ASSERT_TRUE(store.load());
  // Host names are kept with their case, so "Other.example" is looked up as written.
  ASSERT_EQ(store.entries().size(), 2u);
  const auto& other = store.entries().at("Other.example");
  const auto& broker = store.entries().at("broker.example");
  EXPECT_EQ(other.verified, 0u);
  EXPECT_EQ(broker.verified, 1u);
  EXPECT_EQ(broker.length, 20u);
  EXPECT_EQ(other.digest[0], 255);
  EXPECT_EQ(broker.digest[19], 247);
  // The digest array reaches beyond length, and the byte after the last used one reads as zero.
  EXPECT_EQ(broker.digest[20], 0);
}

// The unverified self-signed pin comes first and stays. The verified server certificate added
// second neither replaces it nor sets its verified flag.
TEST_F(CertStore, FirstEntryForAHostIsNeverReplaced) {
  auto server = load(CertKind::kServer);
  auto self = load(CertKind::kSelfSigned);
  Security::certificate_store store;
  store.add_certificate("h", self.get(), false);
  store.add_certificate("h", server.get(), true);
  EXPECT_EQ(store.check_certificate("h", self.get()), 1);
  EXPECT_EQ(store.entries().at("h").verified, 0u);
}

TEST_F(CertStore, MissingFileLoadsNothingAndFirstStoreCreatesIt) {
  Security::certificate_store store;
  ::testing::internal::CaptureStderr();
  // With no file, load fails and prints to stderr, but the store stays usable. The first store
  // call then creates the file.
  EXPECT_FALSE(store.load());
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("Couldn't open cert store:", 0), 0u);
  EXPECT_TRUE(store.entries().empty());
  store.add_certificate("h", load(CertKind::kServer).get(), true);
  EXPECT_TRUE(store.store());
  Security::certificate_store again;
  EXPECT_TRUE(again.load());
  EXPECT_EQ(again.entries().size(), 1u);
}

// Both stores load an empty file before either writes. Since both hosts survive, store must merge
// with what is on disk instead of writing out only its own map.
TEST_F(CertStore, StoreKeepsEntriesOthersWroteSinceTheLoad) {
  Security::certificate_store first, second;
  first.load();
  second.load();
  first.add_certificate("a", load(CertKind::kServer).get(), true);
  ASSERT_TRUE(first.store());
  second.add_certificate("b", load(CertKind::kSelfSigned).get(), false);
  ASSERT_TRUE(second.store());
  Security::certificate_store check;
  ASSERT_TRUE(check.load());
  EXPECT_EQ(check.entries().count("a"), 1u);
  EXPECT_EQ(check.entries().count("b"), 1u);
}

// Two entries are written, so the 40 characters cut from the end fall inside the second.
TEST_F(CertStore, BrokenFileLoadsNothingAndIsNotOverwritten) {
  {
    Security::certificate_store store;
    store.add_certificate("kept", load(CertKind::kServer).get(), true);
    store.add_certificate("lost", load(CertKind::kServer).get(), true);
    ASSERT_TRUE(store.store());
  }
  // Cut the file inside its second entry.
  std::string text = read_file();
  text.resize(text.size() - 40);
  { std::ofstream(path(), std::ios::trunc) << text; }

  Security::certificate_store store;
  store.add_certificate("mine", load(CertKind::kSelfSigned).get(), false);
  ::testing::internal::CaptureStderr();
  // The failed load must not clear "mine", and store must refuse to overwrite a file it could not
  // read.
  EXPECT_FALSE(store.load());
  EXPECT_FALSE(store.store());
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Couldn't open cert store:"), std::string::npos);
  EXPECT_NE(errors.find("Couldn't write to cert store:"), std::string::npos);
  // Nothing partial was taken in, and the file on disk is untouched.
  EXPECT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(store.entries().count("mine"), 1u);
  EXPECT_EQ(read_file(), text);
}

// purge empties memory but leaves the file: on_disk still reads one host. Unlike an ordinary
// store, which keeps what others wrote, the next store writes the empty map as it is.
TEST_F(CertStore, PurgeEmptiesMemoryAndTheNextStoreWritesExactlyThat) {
  Security::certificate_store store;
  store.add_certificate("a", load(CertKind::kServer).get(), true);
  ASSERT_TRUE(store.store());
  EXPECT_TRUE(store.purge());
  EXPECT_TRUE(store.entries().empty());
  Security::certificate_store on_disk;
  ASSERT_TRUE(on_disk.load());
  EXPECT_EQ(on_disk.entries().size(), 1u);
  ASSERT_TRUE(store.store());
  ASSERT_TRUE(on_disk.load());
  EXPECT_TRUE(on_disk.entries().empty());
}

// Eight threads and four processes add hosts at once, each through stores
// of its own, as concurrent connections and client runs do.
TEST_F(CertStore, ThreadsAndProcessesAddingHostsKeepEveryPin) {
  // 8 threads and 4 processes adding 25 hosts each must leave 300 entries.
  const int kThreads = 8, kProcesses = 4, kHostsEach = 25;
  // Each host gets its own store object doing load, add and store, as one handshake does. The loop
  // stops at the first failure.
  auto add_hosts = [&](const std::string& prefix) {
    CertPtr cert = load(CertKind::kServer);
    bool ok = cert != nullptr;
    for (int i = 0; i < kHostsEach && ok; ++i) {
      Security::certificate_store store;
      store.load();
      store.add_certificate(prefix + std::to_string(i), cert.get(), true);
      ok = store.store();
    }
    return ok;
  };
  ::testing::internal::CaptureStderr();  // "Couldn't open" before the first store
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Forking happens before any thread is started, so each child copies a single-threaded
    // process.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit leaves without running the test framework's teardown in the child, and reports success
    // only through the exit status.
    if (pid == 0) ::_exit(add_hosts("process" + std::to_string(p) + "-") ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The counter is atomic because all eight threads may increment it.
      if (!add_hosts("thread" + std::to_string(t) + "-")) ++failed;
    });
  }
  for (auto& thread : threads) thread.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failed, 0);

  Security::certificate_store check;
  ASSERT_TRUE(check.load());
  // Any lost update between concurrent writers would show as fewer entries.
  EXPECT_EQ(check.entries().size(), static_cast<std::size_t>((kThreads + kProcesses) * kHostsEach));
  // No temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(m_home.path())) {
    // Any file whose name holds ".cert_store.tmp" counts as left over.
    EXPECT_EQ(entry.path().filename().string().find(".cert_store.tmp"), std::string::npos);
  }
}

// A store as large as a load reads takes no further host: the file keeps
// what it holds and still loads, and the log says so once.
TEST_F(CertStore, FullStoreKeepsItsFileAndSaysSoOnce) {
  // Returns how many hosts the written store holds. The test needs at least one.
  const std::size_t hosts = transport_test::write_full_store(path());
  ASSERT_GT(hosts, 0u);
  const std::string before = read_file();
  auto server = load(CertKind::kServer);
  test_support::LogCapture log;
  ::testing::internal::CaptureStderr();
  // Two separate store objects each fail to add a host. Yet the log line must appear once, so the
  // report is not repeated per store object.
  for (int i = 0; i < 2; ++i) {
    Security::certificate_store store;
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.entries().size(), hosts);
    store.add_certificate("new" + std::to_string(i) + ".example", server.get(), true);
    EXPECT_FALSE(store.store());
    EXPECT_TRUE(store.full());
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(), before);
  int told = 0;
  for (const auto& entry : log.entries()) {
    if (entry.text.find("Certificate store " + path() + " is full") == 0) ++told;
  }
  EXPECT_EQ(told, 1);

  // What fits is stored as before.
  Security::certificate_store same;
  ASSERT_TRUE(same.load());
  EXPECT_TRUE(same.store());
  EXPECT_FALSE(same.full());
  EXPECT_EQ(read_file(), before);
}

// A store that exists but cannot be used: it is reported once, never read
// into the map, never written, and left as it is (a link stays a link, a
// FIFO a FIFO). Reading it never blocks, and never allocates more than the
// file could hold.
struct UnusableRow {
  enum Kind {
    kCutOff,
    kLink,
    kHugeLength,
    kHugeSignature,
    kOversized,
    kFifo,
    kOthersMayWrite,
    kAnotherUser,
    kFolderOthersMayChange
  };
  const char* name;
  Kind kind;
};
void PrintTo(const UnusableRow& row, std::ostream* os) { *os << row.name; }

// Each row first writes a good store with one verified pin, then spoils it in one way.
class UnusableStore : public CertStore, public ::testing::WithParamInterface<UnusableRow> {
 protected:
  // Loads and stores a few times, as successive handshakes do. Should a load
  // wait for a writer of a FIFO, one comes after a deadline and the test
  // fails.
  void load_and_store_on_a_deadline() {
    // Runs on its own thread, so the test thread can time out and unblock a load stuck opening a
    // FIFO.
    auto done = std::async(std::launch::async, [this] {
      allocation_watch::Scope watch;
      for (int i = 0; i < 3; ++i) {
        Security::certificate_store store;
        EXPECT_FALSE(store.load());
        // Besides load failing, readable reports the file as unusable, and the map stays empty.
        EXPECT_FALSE(store.readable());
        EXPECT_TRUE(store.entries().empty());
        store.add_certificate("mine", m_mine.get(), false);
        // Store must refuse to write over the unusable file even with an entry to add.
        EXPECT_FALSE(store.store());
      }
      return allocation_watch::largest.load();
    });
    // Allows 20 seconds for all three rounds.
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "reading the store blocked";
      while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open. The loop
        // retries every 50 ms until the blocked reader's open completes.
        const int writer = ::open(path().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
    }
    // 64 KiB is the limit, against a 20 MiB file in the oversized row and a claimed length of
    // 8,000,000,000 bytes in the huge-length row.
    EXPECT_LE(done.get(), std::size_t(64) << 10) << "the largest single allocation";
  }
  // Built with the fixture, before the watch starts, so its allocations are not counted.
  CertPtr m_mine = load(CertKind::kSelfSigned);
};

TEST_P(UnusableStore, IsToldOnceAndLeftAsItIs) {
  const UnusableRow::Kind kind = GetParam().kind;
  // The link row moves the real store here, so the link points at a good file.
  const std::string target = m_home.path() + "/elsewhere";
  {
    // Every row starts from a valid file holding the host "pinned".
    Security::certificate_store good;
    good.add_certificate("pinned", load(CertKind::kServer).get(), true);
    ASSERT_TRUE(good.store());
  }
  switch (kind) {
    case UnusableRow::kCutOff: {
      std::string text = read_file();
      // Halving the text leaves a store that stops partway through.
      text.resize(text.size() / 2);
      std::ofstream(path(), std::ios::trunc) << text;
      break;
    }
    case UnusableRow::kLink:
      ASSERT_EQ(std::rename(path().c_str(), target.c_str()), 0);
      ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0);
      break;
    case UnusableRow::kHugeLength:
      // 55 bytes that claim a host name of eight thousand million bytes.
      std::ofstream(path(), std::ios::trunc) << "22 serialization::archive 18 0 0 1 0 0 0 8000000000 x";
      break;
    case UnusableRow::kHugeSignature:
      // The archive's own signature with a length no file holds.
      std::ofstream(path(), std::ios::trunc) << "8000000000 serialization::archive 18 0 0 0 0";
      break;
    case UnusableRow::kOversized: {
      // A good store followed by far more than any store holds.
      std::ofstream(path(), std::ios::app) << std::string(std::size_t(20) << 20, ' ');
      break;
    }
    case UnusableRow::kFifo:
      ASSERT_EQ(std::remove(path().c_str()), 0);
      // The FIFO has no writer, so a blocking open for reading would wait.
      ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
      break;
    // Pins that someone else may have put there.
    case UnusableRow::kOthersMayWrite:
      ASSERT_EQ(::chmod(path().c_str(), 0666), 0);
      break;
    case UnusableRow::kAnotherUser:
      // chown to another user works only as root. Otherwise the row is skipped.
      if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes the superuser";
      ASSERT_EQ(::chown(path().c_str(), 65534, 65534), 0);
      break;
    case UnusableRow::kFolderOthersMayChange:
      // The home becomes writable by everyone, while the store file keeps its own mode.
      ASSERT_EQ(::chmod(m_home.path().c_str(), 0777), 0);
      break;
  }
  // A FIFO is never read here, because reading it would block.
  const std::string before = kind == UnusableRow::kFifo ? std::string() : read_file();

  test_support::LogCapture log;
  ::testing::internal::CaptureStderr();
  load_and_store_on_a_deadline();
  ::testing::internal::GetCapturedStderr();

  int told = 0;
  for (const auto& entry : log.entries()) {
    if (entry.text.find("Certificate store " + path() + " cannot be used") == 0) ++told;
    // Both patterns are counted per entry, so one line that holds both gives 2.
    if (kind == UnusableRow::kLink && entry.text.find("is a symbolic link") != std::string::npos) ++told;
  }
  EXPECT_EQ(told, kind == UnusableRow::kLink ? 2 : 1);  // one line, naming the link as the cause
  struct stat st {};
  // lstat examines the link itself, not its target, so a replaced link would show.
  ASSERT_EQ(::lstat(path().c_str(), &st), 0);
  EXPECT_EQ(S_ISLNK(st.st_mode), kind == UnusableRow::kLink);
  EXPECT_EQ(S_ISFIFO(st.st_mode), kind == UnusableRow::kFifo);
  if (kind != UnusableRow::kFifo) {
    EXPECT_EQ(read_file(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnusableStore,
    ::testing::Values(UnusableRow{"cut_off", UnusableRow::kCutOff},
                      UnusableRow{"symbolic_link", UnusableRow::kLink},
                      UnusableRow{"huge_host_name_length", UnusableRow::kHugeLength},
                      UnusableRow{"huge_signature_length", UnusableRow::kHugeSignature},
                      UnusableRow{"larger_than_any_store", UnusableRow::kOversized},
                      UnusableRow{"fifo", UnusableRow::kFifo},
                      UnusableRow{"others_may_write", UnusableRow::kOthersMayWrite},
                      UnusableRow{"another_users_file", UnusableRow::kAnotherUser},
                      UnusableRow{"in_a_folder_others_may_change",
                                  UnusableRow::kFolderOthersMayChange}),
    [](const ::testing::TestParamInfo<UnusableRow>& info) { return std::string(info.param.name); });

// A store, or the home that holds it, that the user's primary group may
// write: read only when no other account is in that group. Another account
// that has it as its primary group too, or is listed in it (in any entry
// that carries its number), could have put its own certificate in as
// pinned; the store is refused as one others may change. So it is where an
// access list lets bob write it. Run as alice, with databases of the test's
// own (as_account.h).
struct GroupStoreRow {
  // The row name labels the case in test names and failure messages.
  const char* name;
  test_support::GroupOfAlice group;
  bool folder;              // the group may write the home, else the store
  bool bobs_entry = false;  // instead, an access list's entry lets bob write it
};
void PrintTo(const GroupStoreRow& row, std::ostream* os) { *os << row.name; }

class StoreOfAGroup : public CertStore, public ::testing::WithParamInterface<GroupStoreRow> {
 protected:
  // The test runs only where an account can be switched to, as why_no_account_runs reports.
  // Otherwise it is skipped.
  void SetUp() override {
    const std::string why_not = test_support::why_no_account_runs();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
  }
};

TEST_P(StoreOfAGroup, IsReadOnlyWhenTheGroupIsTheUsersAlone) {
  const GroupStoreRow& row = GetParam();
  // Gives alice, her group, its name and the databases the run uses.
  const test_support::TwoAccounts accounts = test_support::two_accounts(row.group);
  {
    Security::certificate_store good;
    good.add_certificate("pinned", load(CertKind::kServer).get(), true);
    ASSERT_TRUE(good.store());
  }
  for (const std::string& name : {m_home.path(), path()}) {
    ASSERT_EQ(::chown(name.c_str(), accounts.alice, accounts.alices_group), 0);
  }
  // The store is group-writable (0664) only in a store row without an access list. In a folder row
  // the home gets 0775 instead. Access-list rows keep both at 0644 and 0755 and rely on the list.
  ASSERT_EQ(::chmod(path().c_str(), row.folder || row.bobs_entry ? 0644 : 0664), 0);
  ASSERT_EQ(::chmod(m_home.path().c_str(), row.folder && !row.bobs_entry ? 0775 : 0755), 0);
  if (row.bobs_entry) {
    // The entry goes on the home in folder rows and on the store otherwise. An empty string from
    // set_access_list means success.
    ASSERT_EQ(test_support::set_access_list(row.folder ? m_home.path() : path(),
                                            {{test_support::AccessEntry::kUser, 4243, 7}}),
              "");
  }

  // How many pins a load gives, and what is logged of the store.
  const test_support::AccountRun run = test_support::run_as_account(
      accounts.alice, accounts.alices_group, accounts.databases, [] {
        test_support::LogCapture log;
        Security::certificate_store store;
        // "read N" gives the pin count. What follows is every logged line, each after a newline.
        std::string said = store.load() ? "read " + std::to_string(store.entries().size()) : "not read";
        for (const auto& entry : log.entries()) said += "\n" + entry.text;
        return said;
      });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");

  // Only a private group with no access entry lets the one pin be read.
  if (row.group == test_support::GroupOfAlice::kPrivate && !row.bobs_entry) {
    EXPECT_EQ(run.result, "read 1") << "the store of alice's own is read";
    return;
  }
  // The expected text names the path twice: once as the store and once inside the cause.
  const std::string why = row.folder ? " is in a folder that other users may change"
                                     : " may be changed by other users";
  const std::string cause = row.bobs_entry ? "its access list lets bob write"
                                           : "its group " + accounts.group_name + " is shared with bob";
  EXPECT_EQ(run.result, "not read\nCertificate store " + path() + " cannot be used (" + path() +
                            why + ": " + cause +
                            "): it is left as it is, and certificates are "
                            "judged as if no host had been seen before");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoreOfAGroup,
    ::testing::Values(
        GroupStoreRow{"store_of_a_private_group", test_support::GroupOfAlice::kPrivate, false},
        GroupStoreRow{"home_of_a_private_group", test_support::GroupOfAlice::kPrivate, true},
        GroupStoreRow{"store_of_a_group_shared_as_primary_group",
                      test_support::GroupOfAlice::kSharedAsPrimary, false},
        GroupStoreRow{"home_of_a_group_shared_as_primary_group",
                      test_support::GroupOfAlice::kSharedAsPrimary, true},
        GroupStoreRow{"store_of_a_group_listing_another",
                      test_support::GroupOfAlice::kListsAnother, false},
        GroupStoreRow{"home_of_a_group_listing_another",
                      test_support::GroupOfAlice::kListsAnother, true},
        GroupStoreRow{"store_of_a_group_whose_second_entry_lists_another",
                      test_support::GroupOfAlice::kSecondEntryListsAnother, false},
        GroupStoreRow{"home_of_a_group_whose_second_entry_lists_another",
                      test_support::GroupOfAlice::kSecondEntryListsAnother, true},
        GroupStoreRow{"store_with_an_access_entry_for_another_user",
                      test_support::GroupOfAlice::kPrivate, false, true},
        GroupStoreRow{"home_with_an_access_entry_for_another_user",
                      test_support::GroupOfAlice::kPrivate, true, true}),
    [](const ::testing::TestParamInfo<GroupStoreRow>& info) { return std::string(info.param.name); });

// Without HOME, the path is relative to the working folder.
TEST(CertStorePath, WithoutHomeIsTheWorkingFolder) {
  const char* home = std::getenv("HOME");
  // The value is copied before unsetenv, since the pointer getenv returned may no longer be valid
  // afterwards.
  std::string saved = home ? home : "";
  ::unsetenv("HOME");
  Security::certificate_store store;
  EXPECT_EQ(store.get_cert_store_pathname(), ".cert_store");
  // HOME is restored only if it was set, so a run that began without it ends without it.
  if (home) ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace
