// The picture drawn under the map, background.bmp beside the program: its header is
// looked at before anything is decoded, so that a file that is no picture, is empty or
// claims absurd dimensions costs the picture and one message, never the program or a
// huge allocation.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace zv {

// The largest picture taken as a background, per side and in all.
inline constexpr int kMaxBackgroundSide = 16384;
inline constexpr qint64 kMaxBackgroundPixels = qint64{64} << 20;

// The picture in the file Path, or null with Problem set to what is wrong with it, in
// Russian ("файл пуст", "это не картинка", "картинка слишком большая: ..."). A missing
// file gives null and an empty Problem: there is nothing to report.
std::unique_ptr<QImage> LoadBackgroundPicture(const QString& Path, QString& Problem);

}  // namespace zv
