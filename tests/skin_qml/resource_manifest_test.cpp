// The compiled-in resource tree: every entry the pages, the dialogs and the
// translation loader name opens, pictures have the sizes the layouts were
// drawn for, the embedded font loads, and the catalogues load for their
// languages while an English locale finds none.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QLocale>
#include <QTranslator>

#include "qml_resources.h"
#include "skin_resources.h"

namespace {

// The fixture's only job is registration: both compiled-in trees are registered before every case,
// so each ":/" path below resolves whichever tree it belongs to.
class ResourceTree : public ::testing::Test {
 protected:
  ResourceTree() {
    desk_init_qml_resources();
    init_skin_qt_resources();
  }
};

// Each entry must open read-only and hold at least one byte. The file name is streamed into the
// message, so a failure names the entry, and ASSERT stops the case at the first entry that does
// not open.
TEST_F(ResourceTree, PagesComponentsAndStyleSheetOpen) {
  const char* const files[] = {
      "qml/BrokerUrlInteraction.qml", "qml/ConnectionManagerInteraction.qml", "qml/DomainLoginInteraction.qml",
      "qml/VmListInteraction.qml",    "qml/ModalError.qml",                   "qml/About.qml",
      "qml/ActivityIndicator.qml",    "qml/Background.qml",                   "qml/Bubble.qml",
      "qml/CellGrid.qml",             "qml/CheckBox.qml",                     "qml/Dropdown.qml",
      "qml/HScrollBar.qml",           "qml/NettoButton.qml",                  "qml/NettoText.qml",
      "qml/NettoTextInput.qml",       "qml/Pager.qml",                        "qml/Popup.qml",
      "qml/ScrollBar.qml",            "qml/ToolTip.qml",                      "qml/VorlaneGradient.qml",
      "qml/VorlaneScreen.qml",        "qml/ZorvConstants.qml",                "qml/plugins/StdComboBox.qml",
      "stylesheet/stylesheet.qss",
  };
  for (const char* file : files) {
    // The listed paths are relative; the ":/" prefix makes QFile look in the registered resources
    // instead of on disk.
    QFile f(QStringLiteral(":/") + file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    EXPECT_GT(f.size(), 0) << file;
  }
}

// Each picture is checked twice: the size read from its header, then a full decode. A file whose
// header is right but whose data is broken passes the size check and still fails on the null
// image.
TEST_F(ResourceTree, PicturesHaveTheirSizes) {
  struct Row {
    const char* path;
    int width, height;
  } rows[] = {
      {"qml/Background/background.png", 2560, 1600},
      {"qml/VorlaneGradient/vorlane.png", 165, 22},
      {"qml/VorlaneGradient/arc.png", 101, 22},
      {"qml/VorlaneGradient/kovra_logo.png", 78, 26},
      {"qml/VorlaneGradient/line_fade.png", 1, 112},
      {"qml/NettoButton/button_off.png", 75, 23},
      {"qml/NettoButton/button_on.png", 87, 23},
      {"qml/CheckBox/chkbox_unchecked.png", 20, 20},
      {"qml/CheckBox/chkbox_checked.png", 20, 20},
      {"qml/Dropdown/innercorner-south-west.png", 30, 30},
      {"qml/Popup/shadow.png", 29, 29},
      {"qml/Bubble/close_button.png", 16, 16},
      {"qml/Pager/newarrow.png", 11, 15},
      {"qml/Pager/dot.png", 8, 8},
      {"qml/Pager/doton.png", 8, 8},
      {"qml/ActivityIndicator/indicator.png", 25, 25},
      {"qml/ConnectionManagerInteraction/menu_icon.png", 21, 13},
      {"qml/ConnectionManagerInteraction/inactivegear.png", 19, 19},
      {"qml/ConnectionManagerInteraction/activegear.png", 15, 15},
      {"qml/VmListInteraction/connection-icon.png", 30, 30},
      {"qml/DomainLoginInteraction/security_icon_insecure.png", 14, 21},
      {"qml/DomainLoginInteraction/security_icon_caution.png", 14, 20},
      {"qml/DomainLoginInteraction/security_icon_secure.png", 14, 18},
      {"qml/BrokerUrlInteraction/arrow.png", 16, 16},
      {"bitmaps/bitmaps/Dialog header.png", 512, 74},
      {"bitmaps/bitmaps/warning48x48.png", 48, 48},
      {"bitmaps/bitmaps/error.png", 42, 42},
      {"bitmaps/bitmaps/info.png", 42, 42},
      {"bitmaps/bitmaps/security_good.png", 28, 28},
      {"bitmaps/bitmaps/security_alert.png", 28, 28},
      {"bitmaps/bitmaps/security_error.png", 28, 28},
      {"bitmaps/bitmaps/down-arrow.png", 10, 10},
  };
  for (const Row& row : rows) {
    QImageReader reader(QStringLiteral(":/") + row.path);
    ASSERT_TRUE(reader.canRead()) << row.path;
    // QImageReader::size() reads only the header, so this compares the declared size before any
    // pixel is decoded.
    EXPECT_EQ(reader.size(), QSize(row.width, row.height)) << row.path;
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << row.path;
  }
}

// The first file's family name becomes the reference that the other three must report, so all four
// styles join one family. The database must then know a "Bold" and an "Italic" style for that
// family.
TEST_F(ResourceTree, TheFourFontStylesLoadAsOneFamily) {
  struct Row {
    const char* path;
    bool bold, italic;
  } rows[] = {
      {"fonts/NettoOffc.ttf", false, false},
      {"fonts/NettoOffc-Bold.ttf", true, false},
      {"fonts/NettoOffc-Italic.ttf", false, true},
      {"fonts/NettoOffc-BoldItalic.ttf", true, true},
  };
  QString family;
  for (const Row& row : rows) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/") + row.path);
    ASSERT_GE(id, 0) << row.path;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    ASSERT_FALSE(families.isEmpty()) << row.path;
    // The family is empty only on the first pass, so the regular file sets the reference.
    if (family.isEmpty()) family = families.first();
    EXPECT_EQ(families.first(), family) << row.path;
  }
  QFontDatabase database;
  EXPECT_TRUE(database.bold(family, "Bold"));
  EXPECT_TRUE(database.italic(family, "Italic"));
}

TEST_F(ResourceTree, CataloguesLoadForTheirLanguages) {
  const char* const client[] = {"de", "es", "fr", "ja", "ko", "zh_CN", "zh_TW"};
  for (const char* lang : client) {
    QTranslator translator;
    // QTranslator::load appends the ".qm" suffix itself, so "desk_client_de" finds
    // "desk_client_de.qm".
    EXPECT_TRUE(translator.load(QStringLiteral(":/localization/desk_client_") + lang)) << lang;
  }
  const char* const qt[] = {"de", "es", "fr", "ja", "zh_CN", "zh_TW"};
  for (const char* lang : qt) {
    QTranslator translator;
    EXPECT_TRUE(translator.load(QStringLiteral(":/localization/qt_") + lang)) << lang;
  }
  QTranslator korean_qt;
  // The client has a Korean catalogue and Qt's has none. This load would also fall back to "qt",
  // so it fails only while no bare "qt.qm" exists, which the last check of the next case asserts.
  EXPECT_FALSE(korean_qt.load(QStringLiteral(":/localization/qt_ko")));
}

TEST_F(ResourceTree, EnglishLocalesFindNoCatalogue) {
  // The loader drops "_XX" parts until a file matches: a catalogue named
  // "desk_client" or "desk_client_en" would be taken by every English locale.
  const char* const english[] = {"en_US", "en_GB", "en", "C"};
  // QLocale("en").name() is "en_US". For that locale the loader tries "desk_client_en_US", then
  // "desk_client_en", then "desk_client". Every one of these must be missing.
  for (const char* name : english) {
    QTranslator client, qt;
    EXPECT_FALSE(client.load(QStringLiteral(":/localization/desk_client_") + QLocale(name).name())) << name;
    EXPECT_FALSE(qt.load(QStringLiteral(":/localization/qt_") + QLocale(name).name())) << name;
  }
  // The bare names are also checked directly, because either file would satisfy the fallback of
  // every locale at once.
  EXPECT_FALSE(QFile::exists(":/localization/desk_client.qm"));
  EXPECT_FALSE(QFile::exists(":/localization/qt.qm"));
}

}  // namespace
