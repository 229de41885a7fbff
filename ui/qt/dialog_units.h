// Dialog units, the measure of dialog templates: a quarter of the dialog font's average
// character width horizontally, an eighth of its height vertically.
#ifndef FERROBOX_UI_QT_DIALOG_UNITS_H_
#define FERROBOX_UI_QT_DIALOG_UNITS_H_

#include <QFont>
#include <QRect>

namespace ui::qt {

// The dialogs' font: "宋体" 9 point where it exists, else an installed Chinese font.
QFont DialogFont();

class DialogUnits {
 public:
  // Base units measured in font: average width of the 52 Latin letters (rounded as the Windows
  // dialog manager does) and the font's line height.
  explicit DialogUnits(const QFont& font);

  int ToPixelsX(int units) const;
  int ToPixelsY(int units) const;
  QRect ToPixels(int x, int y, int width, int height) const;

  int BaseX() const { return m_baseX; }

 private:
  int m_baseX;
  int m_baseY;
};

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_DIALOG_UNITS_H_
