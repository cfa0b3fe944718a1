#pragma once
// How a callback's argument becomes the parameter of its signal: by the parameter's type.
// Standard texts become QStrings decoded from UTF-8, vectors become QVectors where the signal
// asks for one, order and total-data pairs become their records, scope texts a
// client::Scopes, image bytes a QImage (null when they do not decode, or when their header
// claims more than kMaxUserMessagePixels); everything whose type already matches is passed on
// as it is.

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <boost/optional/optional.hpp>

#include "qtclient/scopes.h"
#include "qtclient/signal_types.h"

namespace client::conversion {

// The largest picture a server's user message carries: a frame of an 8K camera. A JPEG header
// of a few hundred bytes may claim far more (10000 x 10000 pixels cost 381 MiB and seconds of
// decoding), so the size is read first and a larger picture is not decoded.
inline constexpr qint64 kMaxUserMessagePixels = qint64{7680} * 4320;

template <typename To>
struct As {};

using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;

inline QString Convert(As<QString>, const std::string& text) { return QString::fromStdString(text); }

inline QVector<QString> Convert(As<QVector<QString>>, const std::vector<std::string>& texts) {
  QVector<QString> result;
  result.reserve(static_cast<int>(texts.size()));
  for (const std::string& text : texts) result.append(QString::fromStdString(text));
  return result;
}

template <typename T>
QVector<T> Convert(As<QVector<T>>, const std::vector<T>& values) {
  return QVector<T>(values.begin(), values.end());
}

template <typename Record>
std::vector<Record> Records(const Pairs& pairs) {
  std::vector<Record> result;
  result.reserve(pairs.size());
  for (const auto& pair : pairs) result.push_back(Record{pair.first, pair.second});
  return result;
}

inline std::vector<GUIORDER> Convert(As<std::vector<GUIORDER>>, const Pairs& pairs) { return Records<GUIORDER>(pairs); }

inline std::vector<DATASNAPSHOT> Convert(As<std::vector<DATASNAPSHOT>>, const Pairs& pairs) {
  return Records<DATASNAPSHOT>(pairs);
}

inline boost::optional<QString> Convert(As<boost::optional<QString>>, const boost::optional<std::string>& text) {
  if (!text) return boost::none;
  return QString::fromStdString(*text);
}

inline Scopes Convert(As<Scopes>, const std::vector<std::string>& scopes) { return Scopes(scopes); }

// Qt's own image plugins read the bytes; bytes that are no JPEG give a null image.
inline QImage Convert(As<QImage>, const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return QImage();
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "JPG");
  const QSize size = reader.size();
  if (!size.isValid() || qint64{size.width()} * size.height() > kMaxUserMessagePixels) return QImage();
  return reader.read();
}

// The parameter of type `To` for one argument: the argument itself when the types match.
template <typename To, typename From>
decltype(auto) ToSignal(const From& from) {
  if constexpr (std::is_same_v<To, From>) {
    return (from);
  } else {
    return Convert(As<To>{}, from);
  }
}

// Emits `signal` of `object` with every argument converted to the signal's parameter.
template <typename Object, typename... Parameters, typename... Arguments>
void Emit(Object& object, void (Object::*signal)(Parameters...), const Arguments&... arguments) {
  static_assert(sizeof...(Parameters) == sizeof...(Arguments), "a signal takes one parameter per argument");
  (object.*signal)(ToSignal<std::remove_cvref_t<Parameters>>(arguments)...);
}

}  // namespace client::conversion
