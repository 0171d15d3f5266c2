// The fonts installed by scripts/setup draw every text the client ships, in
// each of its languages, and names people give in other scripts: no
// character falls to a font's empty glyph, which shows as a box (or as
// nothing). The dialogs use the application's font; the declarative pages
// their embedded family, from which Qt falls back to the installed fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextLayout>
#include <QXmlStreamReader>

#include "qml_resources.h"

namespace {

bool has_empty_glyph(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns())
    for (const quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return true;
  return false;
}

// Empty when the font, with Qt's fall-backs, draws all of `text`; otherwise
// the characters it cannot draw (or the whole text, when only their shaping
// together fails).
QString undrawn(const QString& text, const QFont& font) {
  if (!has_empty_glyph(text, font)) return QString();
  QString missing;
  for (const uint code : text.toUcs4()) {
    const QString one = QString::fromUcs4(&code, 1);
    if (!missing.contains(one) && has_empty_glyph(one, font)) missing += one;
  }
  return missing.isEmpty() ? text : missing;
}

// Every finished translation in one of the source catalogues.
QStringList translations(const QString& language) {
  QFile file(QStringLiteral(LOCALIZATION_SOURCE_DIR "/desk_client_") + language + ".ts");
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList texts;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1String("translation") ||
        xml.attributes().value("type") == QLatin1String("unfinished"))
      continue;
    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    if (!text.isEmpty()) texts << text;
  }
  return xml.hasError() ? QStringList() : texts;
}

QFont embedded_family() {
  desk_init_qml_resources();
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NettoOffc.ttf"));
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return QFont(families.value(0));
}

class Catalogue : public ::testing::TestWithParam<const char*> {};

TEST_P(Catalogue, EveryTranslationIsDrawn) {
  const QStringList texts = translations(QString::fromLatin1(GetParam()));
  ASSERT_GT(texts.size(), 50) << "the catalogue did not read";
  const QFont font = QApplication::font();
  for (const QString& text : texts) {
    EXPECT_EQ(undrawn(text, font).toStdString(), "") << "in \"" << text.toStdString() << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, Catalogue, ::testing::Values("de", "es", "fr", "ja", "ko", "zh_CN", "zh_TW"),
                         [](const auto& info) { return std::string(info.param); });

struct NameRow {
  const char* name;
  const char* text;  // UTF-8
};

class GivenName : public ::testing::TestWithParam<NameRow> {};

// A saved connection's or a desktop's name, as the dialogs and the
// declarative pages show it.
TEST_P(GivenName, IsDrawnInBothSkins) {
  const QString text = QString::fromUtf8(GetParam().text);
  EXPECT_EQ(undrawn(text, QApplication::font()).toStdString(), "") << "dialogs";
  const QFont embedded = embedded_family();
  ASSERT_FALSE(embedded.family().isEmpty());
  EXPECT_EQ(undrawn(text, embedded).toStdString(), "") << "declarative pages";
}

INSTANTIATE_TEST_SUITE_P(Scripts, GivenName,
                         ::testing::Values(NameRow{"Latin", "Büro Zürich"}, NameRow{"Arabic", "سطح المكتب"},
                                           NameRow{"Japanese", "経理部のデスクトップ"}, NameRow{"Korean", "사무실 컴퓨터"},
                                           NameRow{"SimplifiedChinese", "财务部桌面"},
                                           NameRow{"TraditionalChinese", "財務部桌面"},
                                           NameRow{"Cyrillic", "Рабочий стол"}, NameRow{"Greek", "Γραφείο"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
