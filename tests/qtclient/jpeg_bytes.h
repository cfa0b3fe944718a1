#pragma once
// JPEG files as a camera's user message carries them, encoded by Qt for the picture tests.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>

namespace quarvex::qtclient_test {

// A `width` x `height` picture of one colour; empty if Qt could not encode it.
inline QByteArray EncodeJpeg(int width, int height, Qt::GlobalColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

}  // namespace quarvex::qtclient_test
