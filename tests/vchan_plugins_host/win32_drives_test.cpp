// The stand-in's drive table as the Win32 drive calls report it.
#include <gtest/gtest.h>

#include "win32_drives.h"

namespace {

class DriveTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32_standin::ClearDrives();
    win32_standin::DriveSetup fixed;
    fixed.folder = "/tmp/drive-d";
    fixed.label = u"Data";
    fixed.serialNumber = 0x1234ABCD;
    ASSERT_TRUE(win32_standin::SetDrive('D', fixed));
    win32_standin::DriveSetup emptyCd;
    emptyCd.folder = "/tmp/drive-f";
    emptyCd.type = DRIVE_CDROM;
    emptyCd.mediumPresent = false;
    // The lower-case 'f' is stored under F, since the later lookups by 'F' find it; drive letters
    // are case-insensitive.
    ASSERT_TRUE(win32_standin::SetDrive('f', emptyCd));
  }
  void TearDown() override { win32_standin::ClearDrives(); }
};

TEST_F(DriveTableTest, LogicalDrivesHaveOneBitPerLetter) {
  // Bit n stands for the nth letter counting from A as 0, so D is bit 3 and F is bit 5, giving 8 |
  // 32 = 40.
  EXPECT_EQ(GetLogicalDrives(), (1u << 3) | (1u << 5));
  EXPECT_TRUE(win32_standin::RemoveDrive('d'));
  // The lower-case call above already removed D, so a second removal finds nothing and reports
  // false.
  EXPECT_FALSE(win32_standin::RemoveDrive('D'));
  EXPECT_EQ(GetLogicalDrives(), 1u << 5);
}

TEST_F(DriveTableTest, LettersOutsideTheAlphabetAreRefused) {
  EXPECT_FALSE(win32_standin::SetDrive('1', {}));
  // '[' comes right after 'Z' in ASCII, so this checks the upper bound; neither refusal changes
  // the table.
  EXPECT_FALSE(win32_standin::SetDrive('[', {}));
  EXPECT_EQ(GetLogicalDrives(), (1u << 3) | (1u << 5));
}

struct DriveTypeRow {
  const char* name;
  const WCHAR* root;
  UINT type;
};

class DriveTypeTest : public DriveTableTest, public ::testing::WithParamInterface<DriveTypeRow> {};

TEST_P(DriveTypeTest, ReportsTheTypeOfTheNamedRoot) {
  EXPECT_EQ(GetDriveTypeW(GetParam().root), GetParam().type);
}

// GetDriveTypeW accepts the root with or without its trailing backslash and in either case.
// Anything else answers DRIVE_NO_ROOT_DIR, including a path below the root, a missing colon, an
// empty string and null.
INSTANTIATE_TEST_SUITE_P(
    Roots, DriveTypeTest,
    ::testing::Values(DriveTypeRow{"RootWithBackslash", u"D:\\", DRIVE_FIXED},
                      DriveTypeRow{"RootWithoutBackslash", u"D:", DRIVE_FIXED},
                      DriveTypeRow{"LowerCaseLetter", u"d:\\", DRIVE_FIXED},
                      DriveTypeRow{"EmptyCdRom", u"F:\\", DRIVE_CDROM},
                      DriveTypeRow{"LetterNotInTable", u"Q:\\", DRIVE_NO_ROOT_DIR},
                      DriveTypeRow{"FolderBelowRoot", u"D:\\dir", DRIVE_NO_ROOT_DIR},
                      DriveTypeRow{"NoColon", u"D", DRIVE_NO_ROOT_DIR},
                      DriveTypeRow{"Empty", u"", DRIVE_NO_ROOT_DIR},
                      DriveTypeRow{"Null", nullptr, DRIVE_NO_ROOT_DIR}),
    [](const auto& info) { return std::string(info.param.name); });

struct VolumeRow {
  const char* name;
  const WCHAR* root;
  DWORD nameSize;
  BOOL ok;
  DWORD error;
};

class VolumeInformationTest : public DriveTableTest,
                              public ::testing::WithParamInterface<VolumeRow> {};

TEST_P(VolumeInformationTest, SucceedsOrLeavesTheError) {
  // Both buffers hold 16 WCHARs, but the label buffer's size is taken from the row so its overflow
  // can be tested.
  WCHAR volumeName[16] = {};
  WCHAR fileSystem[16] = {};
  DWORD serial = 0, component = 0, flags = 0;
  // Cleared first so the success rows can check that a successful call sets no error.
  SetLastError(0);
  const BOOL ok = GetVolumeInformationW(GetParam().root, volumeName, GetParam().nameSize, &serial,
                                        &component, &flags, fileSystem, 16);
  EXPECT_EQ(ok, GetParam().ok);
  EXPECT_EQ(GetLastError(), GetParam().error);
  if (ok) {
    EXPECT_EQ(std::u16string(volumeName), u"Data");
    EXPECT_EQ(std::u16string(fileSystem), u"NTFS");
    EXPECT_EQ(serial, 0x1234ABCDu);
    EXPECT_EQ(component, 255u);
  }
}

// Unlike GetDriveTypeW, this call needs the backslash but accepts a doubled one. The label "Data"
// needs 5 WCHARs with its terminator, so a size of 4 fails and a size of 5 just fits.
INSTANTIATE_TEST_SUITE_P(
    Roots, VolumeInformationTest,
    ::testing::Values(VolumeRow{"ReadyDrive", u"D:\\", 16, TRUE, 0},
                      VolumeRow{"DoubledBackslash", u"D:\\\\", 16, TRUE, 0},
                      VolumeRow{"CdRomWithoutDisc", u"F:\\", 16, FALSE, ERROR_NOT_READY},
                      VolumeRow{"UnknownLetter", u"Q:\\", 16, FALSE, ERROR_PATH_NOT_FOUND},
                      VolumeRow{"NoBackslash", u"D:", 16, FALSE, ERROR_INVALID_NAME},
                      VolumeRow{"LabelDoesNotFit", u"D:\\", 4, FALSE, ERROR_INSUFFICIENT_BUFFER},
                      VolumeRow{"LabelFitsExactly", u"D:\\", 5, TRUE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveTableTest, VolumeInformationTakesNullBuffers) {
  // Every output pointer may be null, with zero sizes, when the caller wants none of the results.
  EXPECT_TRUE(GetVolumeInformationW(u"D:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(DriveTableTest, DriveFolderNamesOnlyDrivesWithTheirMedium) {
  std::string folder;
  EXPECT_TRUE(win32_standin::DriveFolder(u'd', &folder));
  EXPECT_EQ(folder, "/tmp/drive-d");
  // F is in the table but has no medium, Q is not in it, and '?' is not a letter, so all three
  // give false.
  EXPECT_FALSE(win32_standin::DriveFolder(u'F', &folder));
  EXPECT_FALSE(win32_standin::DriveFolder(u'Q', &folder));
  EXPECT_FALSE(win32_standin::DriveFolder(u'?', &folder));
}

}  // namespace
