/*
 * Loads the background picture by checks that run from cheap to costly (file, format, header size)
 * before the full decode, and stops with null at the first that fails.
 */
#include "app/Background.h"

#include <QFileInfo>
#include <QImageReader>

namespace zv {

std::unique_ptr<QImage> LoadBackgroundPicture(const QString& Path, QString& Problem) {
  Problem.clear();
  const QFileInfo File(Path);
  if (!File.exists()) return nullptr;
  if (!File.isFile()) {
    Problem = "это не файл";
    return nullptr;
  }
  if (File.size() == 0) {
    Problem = "файл пуст";
    return nullptr;
  }
  QImageReader Reader(Path);
  if (!Reader.canRead()) {
    Problem = "это не картинка или картинка неизвестного вида";
    return nullptr;
  }
  const QSize Size = Reader.size();
  // An invalid size counts as a broken header only for a format that can report sizes; the others
  // go on to the decode.
  if (!Size.isValid() && Reader.supportsOption(QImageIOHandler::Size)) {
    Problem = "в заголовке картинки неверные размеры";
    return nullptr;
  }
  // Both limits apply: 16384 by 4096 is exactly 67108864 pixels and passes, 16384 by 4097 does
  // not.
  if (Size.isValid() && (Size.width() > kMaxBackgroundSide || Size.height() > kMaxBackgroundSide ||
                         qint64{Size.width()} * Size.height() > kMaxBackgroundPixels)) {
    Problem = QString(
                  "картинка слишком большая: %1 на %2 точек, можно не более %3 по каждой "
                  "стороне")
                  .arg(Size.width())
                  .arg(Size.height())
                  .arg(kMaxBackgroundSide);
    return nullptr;
  }
  // The reader's own limit guards a header that gives no size.
  Reader.setAllocationLimit(static_cast<int>(kMaxBackgroundPixels * 4 >> 20));
  // A null image also results when decoding would need more than the 256 MB set above (67108864
  // pixels of 4 bytes).
  auto Picture = std::make_unique<QImage>(Reader.read());
  if (Picture->isNull()) {
    // The toolkit's own reason is in English; the user is told what it means.
    Problem = "картинка повреждена и не читается";
    return nullptr;
  }
  return Picture;
}

}  // namespace zv
