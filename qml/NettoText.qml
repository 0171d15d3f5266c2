import QtQuick 2.15

// Text in the label font. Plain text unless the user asks for rich text, so
// that text from a broker is never read as markup.
Text {
    font.family: zc.labelFontFamily
    font.pixelSize: zc.labelFontSize
    color: zc.labelColor
    textFormat: Text.PlainText
}
