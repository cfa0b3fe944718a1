/*
 * Answers questions about a device by matching strings in its scope texts, which the constructor
 * turns into QStrings once and no method here changes afterwards. The text getters strip a
 * category prefix and percent-decode the rest, the identifier is parsed from the undecoded rest,
 * and the yes-or-no questions match the raw text. Every lookup walks the list from the start, so
 * where only one value is returned the device's own order decides between duplicates. Matching is
 * case-sensitive throughout.
 */
#include "qtclient/scopes.h"

#include <QtCore/QUrl>

namespace client {

namespace {

// The categories, each behind the ONVIF scope prefix.
const QString kHardware = QStringLiteral("onvif://www.onvif.org/hardware/");
// The closing slash is part of the prefix, so the value starts right behind it and a longer
// category word does not match.
const QString kLocation = QStringLiteral("onvif://www.onvif.org/location/");
const QString kMacAddress = QStringLiteral("onvif://www.onvif.org/macaddress/");
const QString kModel = QStringLiteral("onvif://www.onvif.org/model/");
const QString kName = QStringLiteral("onvif://www.onvif.org/name/");
const QString kIdentifier = QStringLiteral("onvif://www.onvif.org/quarvex/identifier/");
// Unlike the others this holds a value as well, so it is only tested for and never passed to
// Decode.
const QString kManufacturer = QStringLiteral("onvif://www.onvif.org/manufacturer/Quarvex");

// The value after the prefix: its characters as Latin-1 bytes (others become '?'),
// percent-decoded and read as UTF-8.
QString Decode(const QString& scope, const QString& prefix) {
  // With "Front%20Door" behind the prefix the result is "Front Door"; "%C3%A9" becomes the single
  // character that those two UTF-8 bytes encode.
  return QUrl::fromPercentEncoding(scope.mid(prefix.size()).toLatin1());
}

QString First(const QStringList& scopes, const QString& prefix) {
  for (const QString& scope : scopes) {
    // The first match ends the search even when nothing follows its prefix.
    if (scope.startsWith(prefix, Qt::CaseSensitive)) return Decode(scope, prefix);
  }
  return QString();
}

QStringList All(const QStringList& scopes, const QString& prefix) {
  QStringList values;
  for (const QString& scope : scopes) {
    if (scope.startsWith(prefix, Qt::CaseSensitive)) values.append(Decode(scope, prefix));
  }
  return values;
}

bool AnyContains(const QStringList& scopes, const QString& text) {
  for (const QString& scope : scopes) {
    // The whole scope is searched as received, prefix included and percent signs undecoded.
    if (scope.indexOf(text, 0, Qt::CaseSensitive) != -1) return true;
  }
  return false;
}

}  // namespace

Scopes::Scopes(const std::vector<std::string>& scopes) {
  scopes_.reserve(static_cast<int>(scopes.size()));
  for (const std::string& scope : scopes) scopes_.append(QString::fromStdString(scope));
}

QString Scopes::GetHardware() const { return First(scopes_, kHardware); }
QString Scopes::GetMacAddress() const { return First(scopes_, kMacAddress); }
QString Scopes::GetName() const { return First(scopes_, kName); }
QStringList Scopes::GetLocations() const { return All(scopes_, kLocation); }
QStringList Scopes::GetModels() const { return All(scopes_, kModel); }
QStringList Scopes::GetNames() const { return All(scopes_, kName); }

boost::optional<uint64_t> Scopes::GetIdentifier() const {
  for (const QString& scope : scopes_) {
    if (!scope.startsWith(kIdentifier, Qt::CaseSensitive)) continue;
    bool ok = false;
    const qulonglong identifier = scope.mid(kIdentifier.size()).toULongLong(&ok, 10);
    // A malformed first identifier ends the search, so a later valid one is not tried: "42" gives
    // 42, while "42a" followed by "7" gives none.
    if (!ok) return boost::none;
    return static_cast<uint64_t>(identifier);
  }
  return boost::none;
}

bool Scopes::IsQuarvex() const {
  for (const QString& scope : scopes_) {
    if (scope.startsWith(kManufacturer, Qt::CaseSensitive)) return true;
  }
  return false;
}

bool Scopes::HasAudioEncoder() const { return AnyContains(scopes_, QStringLiteral("audio_encoder")); }
bool Scopes::HasVideoEncoder() const { return AnyContains(scopes_, QStringLiteral("video_encoder")); }
bool Scopes::HasStreaming() const { return AnyContains(scopes_, QStringLiteral("Streaming")); }

}  // namespace client
