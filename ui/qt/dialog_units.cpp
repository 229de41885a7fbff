/*
 * Measures a font once and scales dialog-template coordinates by the two base values kept from it,
 * so another font needs a new DialogUnits.
 */
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

#include "resources/texts.h"

namespace ui::qt {

QFont DialogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QString::fromUtf16(texts::kDialogFontFamily),
                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Droid Sans Fallback")});
  font.setPointSize(9);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing by 26 gives twice the average width; adding one before halving rounds a half up: 338
  // gives 13, then 7.
  m_baseX = (width / 26 + 1) / 2;
  m_baseY = metrics.height();
}

int DialogUnits::ToPixelsX(int units) const { return (units * m_baseX + 2) / 4; }

int DialogUnits::ToPixelsY(int units) const { return (units * m_baseY + 4) / 8; }

// Size is rounded apart from position: at base 6, x 1 and width 1 end at pixel 4, though 2 units
// convert to 3.
QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
  return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
}

}  // namespace ui::qt
