/*
 * Tests the timezone lookup, which finds the zone id from TZ, a zoneinfo link or a timezone file
 * and maps it to a Windows zone name through windowsZones.xml in the bundle's resources folder.
 * Each test gets a scratch folder holding a fake bundle and a localtime link to Europe/Berlin. The
 * osx_services overrides point the lookup at that folder, and the log capture checks what it
 * reports. TearDown clears the overrides and the loaded table so that no test sees another's
 * mapping. The table is read on first use, read again after a failure, and kept once it loads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "log_capture.h"
#include "osx_services.h"
#include "paths_osx.h"
#include "scoped_environment.h"
#include "timezone.h"

namespace {

class TimezoneTest : public ::testing::Test {
 protected:
  // Unsetting TZ and TZDIR stops values from the test's own environment from overriding the fake
  // system zone, and the reset drops any table an earlier test loaded.
  void SetUp() override {
    env.unset("TZ");
    env.unset("TZDIR");
    reset_tz_map_for_tests();
    QDir(dir.path()).mkpath("bundle/resources");
    // With the "resources" subfolder, mapping_file() is exactly where the lookup looks for the
    // mapping.
    osx_services::override_bundle(bundle(), std::string("resources"));
    // Europe/Berlin is the fallback that several variable cases expect.
    set_zone("Europe/Berlin");
  }
  void TearDown() override {
    osx_services::reset_overrides();
    reset_tz_map_for_tests();
  }

  std::string bundle() const { return dir.path().toStdString() + "/bundle"; }
  std::string mapping_file() const { return bundle() + "/resources/windowsZones.xml"; }

  // The system's zone as the platform describes it: /etc/localtime pointing
  // into a zoneinfo folder.
  void set_zone(const std::string& zone) {
    // The link is removed first because symlink fails when its path already exists. The timezone
    // file is given a path that is never created, so only the link names the zone.
    std::string link = dir.path().toStdString() + "/localtime";
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(("/usr/share/zoneinfo/" + zone).c_str(), link.c_str()), 0);
    osx_services::override_timezone_files(link, dir.path().toStdString() + "/no-timezone-file");
  }
  void install_fixture() {
    std::string fixtures = std::getenv("DESK_TZ_FIXTURES");
    // QFile::copy does not overwrite an existing file, so any earlier mapping is removed first.
    QFile::remove(QString::fromStdString(mapping_file()));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixtures + "/windowsZones.xml"),
                            QString::fromStdString(mapping_file())));
  }
  void write_mapping(const std::string& text) {
    std::ofstream(mapping_file(), std::ios::trunc) << text;
  }

  // env puts each changed variable back when the fixture is destroyed.
  test_support::ScopedEnvironment env;
  QTemporaryDir dir;
  test_support::LogCapture log;
};

TEST_F(TimezoneTest, ResourcesPathIsBundleSlashResourcesSlash) {
  EXPECT_EQ(kovra_client_get_resources_path(), bundle() + "/resources/");
  // Without a bundle the path is empty and a conversion error is logged.
  osx_services::override_bundle(std::nullopt, std::string("resources"));
  EXPECT_EQ(kovra_client_get_resources_path(), "");
  EXPECT_TRUE(log.contains("kovra_client_get_resources_path: Error converting string."));
}

TEST_F(TimezoneTest, ZoneIdComesFromTheSystemConfiguration) {
  EXPECT_EQ(get_tzid(), "Europe/Berlin");
  set_zone("America/Argentina/Buenos_Aires");
  EXPECT_EQ(get_tzid(), "America/Argentina/Buenos_Aires");
  // Without a zoneinfo link, the /etc/timezone file names it.
  std::string file = dir.path().toStdString() + "/timezone";
  std::ofstream(file) << "Asia/Tokyo\n";
  // The missing link path makes the lookup fall back to the timezone file, which names Asia/Tokyo.
  osx_services::override_timezone_files(dir.path().toStdString() + "/missing", file);
  EXPECT_EQ(get_tzid(), "Asia/Tokyo");
}

// The TZ variable names the zone before the system's configuration does
// (Europe/Berlin there), as it does for the C library.
struct VariableCase {
  // name becomes the test's suffix, tz is the value given to TZ, and zone is the id expected.
  const char* name;
  const char* tz;
  const char* zone;
};

class TimezoneVariableTest : public TimezoneTest, public ::testing::WithParamInterface<VariableCase> {};

TEST_P(TimezoneVariableTest, NamesTheZone) {
  env.set("TZ", GetParam().tz);
  EXPECT_EQ(get_tzid(), GetParam().zone);
}

// A leading colon is dropped, and paths under zoneinfo, including its posix folder, are cut down
// to the id. A POSIX rule, an unknown id, a path outside the zones and an empty value all leave
// Europe/Berlin.
INSTANTIATE_TEST_SUITE_P(
    Table, TimezoneVariableTest,
    ::testing::Values(VariableCase{"Id", "America/New_York", "America/New_York"},
                      VariableCase{"IdAfterColon", ":Asia/Tokyo", "Asia/Tokyo"},
                      VariableCase{"ZoneFilePath", "/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
                      VariableCase{"PosixZoneFilePath", "/usr/share/zoneinfo/posix/Europe/Paris", "Europe/Paris"},
                      VariableCase{"RuleOfItsOwnLeavesTheSystemZone", "CET-1CEST", "Europe/Berlin"},
                      VariableCase{"UnknownIdLeavesTheSystemZone", "Not/AZone", "Europe/Berlin"},
                      VariableCase{"PathOutsideTheZonesLeavesTheSystemZone", "../../etc/passwd", "Europe/Berlin"},
                      VariableCase{"EmptyLeavesTheSystemZone", "", "Europe/Berlin"}),
    [](const ::testing::TestParamInfo<VariableCase>& info) { return std::string(info.param.name); });

TEST_F(TimezoneTest, VariableZoneIsMapped) {
  install_fixture();
  env.set("TZ", "Europe/Paris");
  // The mapping also follows TZ, giving Paris's name rather than Berlin's.
  EXPECT_EQ(get_timezone_windows(), "Romance Standard Time");
}

// A built program finds its resources in the folder beside it, an installed
// one (bin/desk_client) in share/desk_client.
TEST_F(TimezoneTest, ResourcesOfABuiltOrInstalledProgram) {
  const std::string root = dir.path().toStdString();
  QDir(dir.path()).mkpath("built/resources");
  QDir(dir.path()).mkpath("prefix/bin");
  QDir(dir.path()).mkpath("prefix/share/desk_client");
  QDir(dir.path()).mkpath("bare");
  // A bare folder with neither layout still gets "resources".
  EXPECT_EQ(osx_services::resources_directory_for(root + "/built"), "resources");
  EXPECT_EQ(osx_services::resources_directory_for(root + "/prefix/bin"), "../share/desk_client");
  EXPECT_EQ(osx_services::resources_directory_for(root + "/bare"), "resources");
}

struct LookupCase {
  const char* name;
  const char* zone;
  const char* windows;
};

class TimezoneLookupTest : public TimezoneTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(TimezoneLookupTest, MapsTheSystemZone) {
  install_fixture();
  set_zone(GetParam().zone);
  // The fixture holds a malformed entry, so every case logs it while the other entries still load.
  // Busingen is listed twice and the later entry wins; Paris sits after the bad entry; Not/AZone
  // sits only in an element of another kind; Tokyo is not listed; both of the last two give an
  // empty name.
  EXPECT_EQ(get_timezone_windows(), GetParam().windows);
  EXPECT_TRUE(log.contains("init_tz_map: Malformed timezone conversion file."));
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, TimezoneLookupTest,
    ::testing::Values(LookupCase{"FirstOfTwoIds", "Europe/Berlin", "W. Europe Standard Time"},
                      LookupCase{"DuplicateIdTakesTheLaterEntry", "Europe/Busingen", "Central Europe Standard Time"},
                      LookupCase{"EntryAfterTheMalformedOne", "Europe/Paris", "Romance Standard Time"},
                      LookupCase{"OtherElementsPassedOver", "Not/AZone", ""},
                      LookupCase{"UnlistedZone", "Asia/Tokyo", ""}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST_F(TimezoneTest, MissingFileIsRetriedOnTheNextCall) {
  EXPECT_EQ(get_timezone_windows(), "");
  EXPECT_EQ(get_timezone_windows(), "");
  // Both calls log that the file is missing, so a missing file is not remembered as a result. Once
  // the fixture is installed, the next call loads it and maps Europe/Berlin.
  EXPECT_EQ(log.texts(0, 2), (std::vector<std::string>{"init_tz_map: Timezone conversion file not found.",
                                                        "init_tz_map: Timezone conversion file not found."}));
  install_fixture();
  EXPECT_EQ(get_timezone_windows(), "W. Europe Standard Time");
}

struct InvalidFileCase {
  const char* name;
  const char* text;
  const char* logged;
};

class InvalidMappingTest : public TimezoneTest, public ::testing::WithParamInterface<InvalidFileCase> {};

TEST_P(InvalidMappingTest, LogsAndRetriesLater) {
  write_mapping(GetParam().text);
  EXPECT_EQ(get_timezone_windows(), "");
  // On failure the message shows how many of the first two log lines were captured.
  EXPECT_TRUE(log.contains(GetParam().logged)) << log.texts(0, 2).size();
  install_fixture();  // fixed: the next call loads it
  EXPECT_EQ(get_timezone_windows(), "W. Europe Standard Time");
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidMappingTest,
    ::testing::Values(
        InvalidFileCase{"Empty", "", "init_tz_map: Invalid timezone conversion file."},
        InvalidFileCase{"NotXml", "<supplementalData><windowsZones>", "init_tz_map: Invalid timezone conversion file: "},
        InvalidFileCase{"NoMapZone",
                        "<supplementalData><windowsZones><mapTimezones/></windowsZones></supplementalData>",
                        "init_tz_map: Invalid timezone conversion file."},
        InvalidFileCase{"WrongRoot", "<other><windowsZones/></other>", "init_tz_map: Invalid timezone conversion file."}),
    [](const ::testing::TestParamInfo<InvalidFileCase>& info) { return std::string(info.param.name); });

TEST_F(TimezoneTest, LoadedTableIsNotReadAgain) {
  install_fixture();
  EXPECT_EQ(tzid_to_windows("Europe/Paris"), "Romance Standard Time");
  // The broken file is never read again, because the table loaded by the first call still maps
  // Europe/Berlin.
  write_mapping("broken");
  EXPECT_EQ(get_timezone_windows(), "W. Europe Standard Time");
}

TEST_F(TimezoneTest, UnknownZoneIsLoggedWithoutReadingTheFile) {
  osx_services::override_timezone_files(dir.path().toStdString() + "/missing",
                                        dir.path().toStdString() + "/missing-too");
  EXPECT_EQ(get_timezone_windows(), "");
  // With neither link nor file the zone is unknown, and the single logged line shows that the
  // mapping file was never opened.
  EXPECT_EQ(log.texts(0, 2), std::vector<std::string>{"get_timezone_windows: Unknown timezone."});
}

TEST_F(TimezoneTest, ShippedMappingNamesCommonZones) {
  // The shipped mapping is found three folders above the fixtures folder.
  std::string shipped = std::string(std::getenv("DESK_TZ_FIXTURES")) + "/../../../resources/windowsZones.xml";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(shipped), QString::fromStdString(mapping_file())));
  set_zone("America/New_York");
  EXPECT_EQ(get_timezone_windows(), "Eastern Standard Time");
}

}  // namespace
